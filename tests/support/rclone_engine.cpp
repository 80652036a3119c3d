/*
 * Runs a real rclone remote-control server as a child process and talks to it for a test. start()
 * writes the configuration, launches the engine and reads the port from its output; calls need
 * that port, so they come after a successful start. From then on the output gathers in a shared
 * buffer. Requests go either through the program's own HTTP client, which turns the event loop, or
 * over a plain blocking socket, which does not.
 */
#include "support/rclone_engine.h"

#include "support/async.h"
#include "util/http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <atomic>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

QString RcloneEngine::uniqueUser()
{
    static std::atomic<int> made{0};
    // The process id separates test binaries running side by side, the counter the engines within
    // one.
    return QStringLiteral("test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made);
}

RcloneEngine::RcloneEngine() : RcloneEngine(Options{}) {}

RcloneEngine::RcloneEngine(Options options) : m_options(std::move(options)) {}

RcloneEngine::~RcloneEngine()
{
    stop();
}

QString RcloneEngine::configPath() const
{
    return m_dir.filePath(QStringLiteral("rclone.conf"));
}

QString RcloneEngine::tempPath(const QString& name) const
{
    return m_dir.filePath(name);
}

qint64 RcloneEngine::pid() const
{
    return m_process ? m_process->processId() : 0;
}

QByteArray RcloneEngine::output() const
{
    // During a first start the port is still 0 and the loop in start() does the reading.
    // Afterwards this collects what QProcess has buffered but the readyRead handler has not yet
    // taken.
    if (m_process && m_port != 0)
        *m_output += m_process->readAll();
    return *m_output;
}

bool RcloneEngine::start()
{
    QFile config(configPath());
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(m_options.configText.toUtf8());
    config.close();

    m_process = std::make_unique<QProcess>();
    QStringList args{QStringLiteral("rcd"), QStringLiteral("--rc-addr=127.0.0.1:%1").arg(m_options.port),
                     QStringLiteral("--config=") + configPath(),
                     QStringLiteral("--cache-dir=") + m_dir.filePath("cache")};
    args << m_options.extraArgs;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (m_options.noAuth) {
        args << QStringLiteral("--rc-no-auth");
    } else {
        // Both call methods send these same two values as Basic authentication, and leave the
        // header out when `noAuth` is set.
        env.insert(QStringLiteral("RCLONE_RC_USER"), m_options.user);
        env.insert(QStringLiteral("RCLONE_RC_PASS"), m_options.password);
    }
    m_process->setProcessEnvironment(env);
    // One stream for both channels, so the line with the port is found whichever of the two it is
    // written to.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // Runs in the child before rclone is executed. The kernel sends the signal when the thread
    // that started the engine ends, so start() belongs on a thread that lives as long as the
    // engine is needed.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    m_process->start(QStringLiteral("rclone"), args);
    if (!m_process->waitForStarted(10000))
        return false;

    static const QRegularExpression serving(
        QStringLiteral("Serving remote control on https?://[^:]+:(\\d+)"));
    QByteArray& output = *m_output;
    output.clear();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        if (m_process->waitForReadyRead(100))
            output += m_process->readAll();
        // Matches against all output so far, since the line may arrive split over two reads.
        const auto match = serving.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            // Keep draining the engine's output so it never blocks on a full pipe; what it
            // writes is kept for tests that read the engine's own log.
            QObject::connect(m_process.get(), &QProcess::readyRead, m_process.get(),
                             [p = m_process.get(), out = m_output] { *out += p->readAll(); });
            return true;
        }
        // An engine that has exited, for example over a bad flag, ends the wait before the 15
        // seconds are up.
        if (m_process->state() == QProcess::NotRunning)
            break;
    }
    qWarning("rclone did not start: %s", output.constData());
    return false;
}

void RcloneEngine::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

// A failed request or a body that is not a JSON object comes back as an empty object, the same as
// a reply of "{}".
QJsonObject RcloneEngine::call(const QString& endpoint, const QJsonObject& body) const
{
    HttpHeaders headers{{"Content-Type", "application/json"}};
    if (!m_options.noAuth)
        headers.append(
            {"Authorization", "Basic " + (m_options.user + ':' + m_options.password).toUtf8().toBase64()});
    const HttpResult result = runTask(HttpClient::post(QUrl(address() + '/' + endpoint), headers,
                                                       QJsonDocument(body).toJson(QJsonDocument::Compact)));
    return QJsonDocument::fromJson(result.body).object();
}

// Compares with the path as the engine lists it, without a leading slash. When the list cannot be
// fetched the answer is false.
bool RcloneEngine::offers(const QString& command) const
{
    for (const QJsonValue& entry :
         call(QStringLiteral("rc/list")).value(QStringLiteral("commands")).toArray())
        if (entry.toObject().value(QStringLiteral("Path")).toString() == command)
            return true;
    return false;
}

QJsonObject RcloneEngine::callBlocking(const QString& endpoint, const QJsonObject& body) const
{
    const QByteArray content = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // HTTP/1.0 keeps the reply from being sent in chunks, so everything after the blank line is
    // the body as it stands.
    QByteArray request = "POST /" + endpoint.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!m_options.noAuth)
        request += "Authorization: Basic " + (m_options.user + ':' + m_options.password).toUtf8().toBase64() +
                   "\r\n";
    request += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(content.size()) + "\r\n\r\n" + content;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray reply;
    // The 15 seconds limit each silence, not the whole reply. The loop ends when the engine closes
    // the connection or stays silent that long.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(15000))
        reply += socket.readAll();
    // Picks up bytes that came in together with the close.
    reply += socket.readAll();
    const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
    return bodyStart < 0 ? QJsonObject() : QJsonDocument::fromJson(reply.mid(bodyStart + 4)).object();
}
