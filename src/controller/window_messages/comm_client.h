#pragma once

#include "controller/window_messages/comm_server.h"
#include "controller/window_messages/comm_wire.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class ViewRef;

struct CommClientHooks
{
    // "show_window".
    std::function<void()> showWindow;
    // "terminate": the program's default ends the process with code 0.
    std::function<void()> terminate;
    // "auth_failed": the program's default ends the process with code 1.
    std::function<void()> authFailed;
    // The last retry failed too (the program tells the user).
    std::function<void()> connectionAbandoned;
};

struct CommClientOptions
{
    int maxAttempts = 10;
    std::chrono::milliseconds retryDelay{10000};
    std::chrono::milliseconds replyTimeout{3000};
};

// An additional window's end of the inter-window channel: connects to the main window's
// server, presents the key from its command line and acts on what the main window sends.
// A lost connection is tried again every 10 s; after the tenth retry it gives up.
class CommClient : public QObject
{
    Q_OBJECT
public:
    using Hooks = CommClientHooks;
    using Options = CommClientOptions;

    CommClient(QString host, int port, Hooks hooks = {}, Options options = {}, QObject* parent = nullptr);
    ~CommClient() override;

    // Connects; with a key, presents it as this window (Global::windowId) once connected.
    void connectToServer(std::optional<QString> key);
    // Writes the text when connected; nothing otherwise.
    void sendMessage(const QString& text);
    // Asks the main window a question ("visible_window_count" by default) and completes with
    // its reply, or with an error when not connected, already asking, or without a reply
    // within the reply time.
    QCoro::Task<CommResponse>
    sendMessageAndReceiveResponse(QString question = QStringLiteral("visible_window_count"));
    // Asks the main window for its engine once connected (waiting up to `connectTimeout` for the
    // connection); none when the main window has no engine or does not answer.
    QCoro::Task<std::optional<CommEngineAccount>> askEngineAccount(std::chrono::milliseconds connectTimeout);
    void disconnectFromServer();
    bool isConnected() const;
    int attempts() const { return m_attempts; }

    // The view whose jobs "has_jobs_running" reports on; until it is set the answer is
    // "unknown".
    void setViewRef(const ViewRef* viewRef) { m_viewRef = viewRef; }

signals:
    void connected();
    void messageReceived(const QString& text);

private:
    void onConnected();
    void onSocketLost();
    void retryConnection();
    void handleServerMessage(const QString& text);

    QString m_host;
    int m_port;
    Hooks m_hooks;
    Options m_options;
    std::optional<QString> m_key;
    QTcpSocket* m_socket = nullptr;
    CommLineReader m_reader;
    const ViewRef* m_viewRef = nullptr;
    int m_attempts = 0;
    bool m_wasConnected = false; // the current socket got as far as connecting
    bool m_stopped = false;      // refused or abandoned: no further attempts
    QTimer m_retryTimer;
    std::shared_ptr<CommPendingReply> m_pending;
};

// A second start of the program: asks the running main window, at the port it stored under
// "serverPort", to show itself. With the id of the process that holds the user's
// single-instance lock, true only once that main window has answered; without it, once the
// request is written. False (logged) when nothing answered as that main window in `timeout`.
QCoro::Task<bool> activateCurrentApp(std::optional<qint64> mainWindowPid,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
