#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

// OpenSSH's sshd on loopback, with its own configuration, host key and authorized key, serving
// SFTP only; it ends with the test (and with the test process). The user's home folder, where a
// remote's relative paths lead, is `home()`, a scratch folder of its own; a path that begins
// with "/" is the server's absolute path, outside it.
class SftpServer
{
public:
    struct Options
    {
        bool denyMkdir = false; // the server refuses to make folders ("permission denied")
    };
    SftpServer() : SftpServer(Options{}) {}
    explicit SftpServer(Options options);
    ~SftpServer();

    // Whether the server runs; `why` says what is missing when it does not.
    bool ok() const { return m_ok; }
    const std::string& why() const { return m_why; }
    int port() const { return m_port; }
    // The engine's configuration of a remote `name` of type sftp on this server.
    QString remoteConfig(const QString& name) const;
    // A path in the home folder.
    QString home(const QString& relative = {}) const;

private:
    bool start(const Options& options);
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QString m_user;
    int m_port = 0;
    bool m_ok = false;
    std::string m_why;
};
