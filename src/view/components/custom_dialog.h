#pragma once

#include "view/components/modal_barrier_dialog.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The common dialog frame: a title area (25 px type in on secondary), the content (on surface
// text) with 28 px at the sides and the content spacing above and below, and an action row
// when actions are given; surface background with a 10 px rounded outline in primary.
class CustomDialogFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultContentSpacing = 25;

    // An empty `actions` list means "no action row".
    CustomDialogFrame(QWidget* title, QWidget* content, const QList<QWidget*>& actions = {},
                      int contentSpacing = kDefaultContentSpacing, QWidget* parent = nullptr);

    QWidget* titleArea() const { return m_titleArea; }
    QWidget* contentArea() const { return m_contentArea; }
    QWidget* actionRow() const { return m_actionRow; } // null without actions
    int contentSpacing() const { return m_contentSpacing; }

    // A title label in the dialog title style.
    static QLabel* makeTitleLabel(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    QWidget* m_titleArea = nullptr;
    QWidget* m_contentArea = nullptr;
    QWidget* m_actionRow = nullptr;
    int m_contentSpacing = kDefaultContentSpacing;
};

// A modal dialog showing a CustomDialogFrame centred over its window. A click outside the frame
// cancels it unless setBarrierDismissible(false) was called.
class CustomDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    CustomDialog(QWidget* title, QWidget* content, const QList<QWidget*>& actions = {},
                 int contentSpacing = CustomDialogFrame::kDefaultContentSpacing, QWidget* parent = nullptr);
    CustomDialog(const QString& title, QWidget* content, const QList<QWidget*>& actions = {},
                 int contentSpacing = CustomDialogFrame::kDefaultContentSpacing, QWidget* parent = nullptr);

    CustomDialogFrame* frame() const { return m_frame; }

private:
    CustomDialogFrame* m_frame = nullptr;
};
