#pragma once

#include "controller/window_messages/comm_wire.h"
#include "util/async_lock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// The outcome of a question sent over the inter-window channel: the reply's text, or why
// there is none.
struct CommResponse
{
    bool ok = false;
    QString text;
    QString error;
};

struct CommServerHooks
{
    // "activate_app": show the main window and the additional windows.
    std::function<void()> activateApp;
    // Whether the main window counts as visible for "visible_window_count".
    std::function<bool()> isMainWindowVisible;
    // "engine_account": the engine this main window runs, which its windows use too; none
    // while it has none.
    std::function<std::optional<CommEngineAccount>()> engineAccount;
};

struct CommServerOptions
{
    int retryBudget = 10;
    std::chrono::milliseconds authTimeout{5000};
    std::chrono::milliseconds replyTimeout{3000};
    // What a client may send before its key is accepted: its first message, within this many
    // bytes. Anything more, or a first line of another protocol, closes the connection.
    qsizetype preAuthBytes = 256;
    // What a window may send once its key is accepted: reads of at most this many bytes at a
    // time (the rest waits in the system's buffer), and at most `floodMessages` messages
    // within `floodInterval`. A window only ever sends one short message at a time: one that
    // sends more, or a message longer than CommLineReader::kMaxMessageBytes, is closed.
    qsizetype readBufferBytes = 16 * 1024;
    int floodMessages = 50;
    std::chrono::milliseconds floodInterval{1000};
};

// The main window's end of the inter-window channel: a TCP server on the loopback interface
// that additional windows connect to. A client counts as a window only once it has presented
// the key of this main window; before that its first message must be "auth_key" or
// "activate_app", sent within a few hundred bytes and the authentication time, else the
// connection is closed. What a client sends before its key is never logged: such a connection
// leaves one summary line in the log at most. A window that floods the channel or sends an
// overlong message is closed as well, so that no client can hold up the main window.
class CommServer : public QObject
{
    Q_OBJECT
public:
    using Hooks = CommServerHooks;
    using Options = CommServerOptions;

    static constexpr const char* kServerPortKey = "serverPort";

    // `key` is the key additional windows must present.
    CommServer(int port, QString key, Hooks hooks = {}, Options options = {}, QObject* parent = nullptr);
    ~CommServer() override;

    // Binds (the port, then up to the retry budget further ports when one is taken, then, when
    // all of them are, a free port the system gives) and accepts connections. On success the
    // bound port becomes this process's inter-window port and is stored under "serverPort" for
    // a second start. False when no port could be bound.
    bool start();
    bool isListening() const;
    int port() const { return m_boundPort; }

    // Writes the text to every window.
    void broadcastMessage(const QString& text);
    // Writes the text to one window; nothing happens when the id is unknown.
    void sendMessageToClient(int clientId, const QString& text);
    // Asks one window "has_jobs_running" and completes with its reply, or with an error when
    // the window is unknown, already asked, gone, or silent for the reply time.
    QCoro::Task<CommResponse> sendMessageAndReceiveResponse(int clientId);
    // The windows (clients whose key was accepted), in connection order.
    QList<int> getClients() const;
    // The window id a client presented; none while its key has not been accepted.
    std::optional<int> windowIdOf(int clientId) const;

signals:
    // A client's key was accepted.
    void clientAuthenticated(int clientId);
    void clientRemoved(int clientId);

private:
    struct ChildWindow
    {
        QPointer<QTcpSocket> socket;
        std::optional<int> windowId;
        CommLineReader reader;
        QTimer* authTimer = nullptr;
        qsizetype preAuthBytes = 0; // bytes read before the key was accepted
        bool summarized = false;    // the one log line of a connection without a key is written
        QElapsedTimer floodTimer;   // since the start of the current flood interval
        int floodCount = 0;         // messages within it
        bool closing = false;       // dropped: nothing more it sent is handled
    };
    bool bindWithRetry(int port, int budget);
    // When every port of the range was taken: a free port of the system's choice.
    bool bindSystemPort();
    void onNewConnection();
    void onReadyRead(int clientId);
    void readBeforeKey(int clientId);
    void handleFirstMessage(int clientId, const QString& text);
    void handleClientData(int clientId, const QString& text);
    // Handles what a window sent after its key; false once the window was closed.
    bool handleWindowMessages(int clientId, const QStringList& messages);
    void dropWindow(int clientId, const QString& reason);
    void dropUnauthenticated(int clientId, const QString& reason);
    QCoro::Task<void> disconnectClient(int clientId);
    bool writeTo(ChildWindow& child, const QString& text);

    int m_firstPort;
    QString m_key;
    Hooks m_hooks;
    Options m_options;
    QTcpServer* m_server = nullptr;
    int m_boundPort = 0;
    bool m_rangeTaken = false; // every port of the range was in use
    int m_nextClientId = 1;
    std::map<int, ChildWindow> m_clients; // ids grow, so the map keeps connection order
    std::map<int, std::shared_ptr<CommPendingReply>> m_pending;
    AsyncLock m_lock;
};
