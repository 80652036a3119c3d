#pragma once

#include "view/components/custom_dialog.h"

#include <QList>

class QGridLayout;
class QScrollArea;
class QToolButton;
class RemoteItem;
class RemotePanel;

// The Remote Manager: one full card per remote of the engine, in the order of the remote list,
// followed by a tile that adds a remote. Follows the remote list while it is open.
class RemoteManagerDialog : public CustomDialog
{
    Q_OBJECT
public:
    static constexpr int kColumns = 3;

    // Opens the manager over `context` (a click outside closes it) and returns at once.
    static CustomDialog* show(QWidget* context);

    explicit RemoteManagerDialog(QWidget* parent);

    QList<RemotePanel*> cards() const;
    QWidget* addTile() const { return m_addTile; }
    // Lays the cards out again from the current remote list (each card asks for its usage).
    void rebuild();

private:
    RemoteManagerDialog(QToolButton* close, QScrollArea* scroll, QWidget* parent);
    void onListChanged();

    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QWidget* m_addTile = nullptr;
    QList<RemoteItem> m_shown;
};
