/*
 * Runs `rclone serve webdav` on loopback over a scratch folder, with the user and password given
 * to the constructor. `start` launches it and reads its log until the line with the address
 * appears, which yields the port. The destructor kills a server that still runs.
 */
#include "support/webdav_server.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

WebDavServer::WebDavServer(QString user, QString password)
    : m_user(std::move(user)), m_password(std::move(password))
{}

WebDavServer::~WebDavServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool WebDavServer::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server reads no configuration of its own.
    env.insert(QStringLiteral("RCLONE_CONFIG"), m_dir.filePath(QStringLiteral("none.conf")));
    m_process->setProcessEnvironment(env);
    // Port 0 lets the server choose a free port itself, so no other process can take it in
    // between; the log is then the only place to learn it.
    m_process->start(QStringLiteral("rclone"),
                     {QStringLiteral("serve"), QStringLiteral("webdav"), QStringLiteral("--addr=127.0.0.1:0"),
                      QStringLiteral("--user=") + m_user, QStringLiteral("--pass=") + m_password,
                      m_dir.path()});
    if (!m_process->waitForStarted(10000))
        return false;
    // 1.60 writes "started on http://…/", later engines "started on [http://…/]".
    static const QRegularExpression started(
        QStringLiteral("WebDav Server started on \\[?http://[^:]+:(\\d+)/"));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        if (m_process->waitForReadyRead(100))
            output += m_process->readAll();
        const QRegularExpressionMatch match = started.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            // Goes on emptying the pipe after the start, as a full one would block the server at
            // its next log line.
            QObject::connect(m_process.get(), &QProcess::readyRead, m_process.get(),
                             [p = m_process.get()] { p->readAll(); });
            return true;
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
    }
    qWarning("the WebDAV server did not start: %s", output.constData());
    return false;
}
