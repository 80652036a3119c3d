#pragma once

#include "model/connection_info.h"
#include "view/components/custom_dialog.h"

#include <QCoroTask>
#include <memory>

class QLabel;
class QVBoxLayout;

// Where the user chooses the engine the program talks to: the selected connection, a card for
// the program's own engine (Connect, Self Update) and one per external connection (Connect,
// Edit, Delete), and New Connection. A connection is selected only after its version probe and
// its remote-name list both succeeded. A click outside closes it.
class ConnectionManagerDialog : public CustomDialog
{
    Q_OBJECT
public:
    explicit ConnectionManagerDialog(QWidget* parent);
    // Records "show_connection_manager_dlg", opens the dialog and returns at once.
    static ConnectionManagerDialog* show(QWidget* context);

    bool isBusy() const { return m_busy; }
    // Whether the stored connections were read again since the dialog opened.
    bool hasReloaded() const { return m_reloaded; }

    QCoro::Task<void> connectInternal();
    QCoro::Task<void> connectExternal(std::shared_ptr<ConnectionInfo> connection);
    QCoro::Task<void> selfUpdate();
    void newConnection();
    void editConnection(std::shared_ptr<ConnectionInfo> connection);
    QCoro::Task<void> deleteConnection(std::shared_ptr<ConnectionInfo> connection);

    // Rebuilds the cards from the connection store.
    void rebuild();

signals:
    // The stored connections were read again after the dialog opened.
    void reloaded();

private:
    QCoro::Task<void> reload();
    QWidget* buildInternalCard(const std::shared_ptr<ConnectionInfo>& internal, bool highlighted);
    QWidget* buildExternalCard(const std::shared_ptr<ConnectionInfo>& connection, bool highlighted);
    void showConnectionFailed(const QString& message = {});

    bool m_busy = false;
    bool m_reloaded = false;
    QWidget* m_titleHost = nullptr;
    QWidget* m_contentHost = nullptr;
    QVBoxLayout* m_body = nullptr;
};
