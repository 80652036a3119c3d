#pragma once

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
    struct Options
    {
        QString user = QStringLiteral("test");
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

private:
    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    std::shared_ptr<QByteArray> m_output = std::make_shared<QByteArray>();
};
