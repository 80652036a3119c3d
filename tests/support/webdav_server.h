#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A real WebDAV server on loopback ("rclone serve webdav" over a scratch folder) that asks for
// one account. It ends with the test, also when the test process dies.
class WebDavServer
{
public:
    WebDavServer(QString user, QString password);
    ~WebDavServer();

    // Starts the server and waits for the line with its address; false on failure.
    bool start();
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    QString folder() const { return m_dir.path(); }

private:
    QString m_user;
    QString m_password;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};
