#pragma once

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "model/connection_info.h"
#include "support/async.h"
#include "util/http_client.h"
#include "view/components/custom_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkReply>
#include <memory>

namespace mounttest {

// Selects a connection of the given system for the length of a test: the program's own
// engine (`internal`) or another one, at `address` (a closed port when empty).
class HostSelection
{
public:
    HostSelection(const QString& os, bool internal, QString address = {}, QString user = {},
                  QString password = {})
    {
        if (address.isEmpty())
            address = QStringLiteral("http://127.0.0.1:1");
        m_connection = std::make_shared<ConnectionInfo>(
            internal, internal ? ConnectionInfo::kEmbeddedName : QStringLiteral("test engine"), address, user,
            password, !user.isEmpty());
        m_connection->setOs(os);
        runTask(connectionControllerProvider().selectConnection(m_connection));
        settle();
        m_connection->setOs(os); // the version probe may have overwritten it
    }
    ~HostSelection()
    {
        runTask(connectionControllerProvider().selectConnection(nullptr));
        settle();
    }
    static void settle()
    {
        waitUntil(
            [] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !HttpClient::hasPendingReplies();
            },
            15000);
    }

private:
    std::shared_ptr<ConnectionInfo> m_connection;
};

// The visible custom dialogs whose content shows `text`.
inline QList<CustomDialog*> dialogsShowing(const QString& text)
{
    QList<CustomDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<CustomDialog*>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->window() == dialog && label->text() == text) {
                found << dialog;
                break;
            }
    }
    return found;
}

// Closes every visible custom dialog (alerts a test left open).
inline void closeDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CustomDialog*>(widget); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace mounttest
