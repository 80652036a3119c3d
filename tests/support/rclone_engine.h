#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A real `rclone rcd` on loopback with a temporary configuration and an account given in
// its environment. The engine ends with the test, also when the test process dies.
class RcloneEngine
{
public:
    // An account user of its own for every engine ("test-" with the process and a count): the
    // program takes an engine on loopback for its own by the user in its environment, so no
    // test process may take another's engine on a port it once used for its own.
    static QString uniqueUser();

    struct Options
    {
        QString user = uniqueUser();
        QString password = QStringLiteral("secret");
        bool noAuth = false;
        QString configText;    // written to the temporary rclone.conf
        int port = 0;          // 0: a free port of the system's choice
        QStringList extraArgs; // further engine flags ("--bwlimit=256k")
    };

    RcloneEngine();
    explicit RcloneEngine(Options options);
    ~RcloneEngine();

    // Starts the engine and waits for its "Serving remote control on" line; false on failure.
    bool start();
    void stop();

    int port() const { return m_port; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    const Options& options() const { return m_options; }
    QString configPath() const;
    QString tempPath(const QString& name) const; // a path inside the engine's scratch folder
    qint64 pid() const;
    // Everything the engine wrote to its standard output and error so far (its log, unless a
    // flag sends that elsewhere).
    QByteArray output() const;
    // Posts straight to the engine under its account, for setting it up or asking it: the
    // reply's JSON.
    QJsonObject call(const QString& endpoint, const QJsonObject& body = {}) const;
    // The same without turning the event loop (HTTP/1.0, read to the end): no timer of the program runs
    // meanwhile, so no request of the program comes in between two of these (the engine numbers every
    // request, its own job ids included).
    QJsonObject callBlocking(const QString& endpoint, const QJsonObject& body = {}) const;
    // Whether the engine has this remote-control command ("config/paths"), as its own list says.
    bool offers(const QString& command) const;

private:
    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    std::shared_ptr<QByteArray> m_output = std::make_shared<QByteArray>();
};
