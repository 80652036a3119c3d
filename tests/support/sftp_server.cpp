/*
 * Runs a private sshd for a test, from key generation to shutdown. The constructor does all the
 * work through `start`, which checks the prerequisites, makes the keys, then writes a
 * configuration and launches the server, up to three times. A step that fails leaves its reason in
 * `m_why` and the object not ok, so a test asks `ok()` before it uses the port or the remote's
 * configuration. Keys, configuration and home folder share one scratch folder.
 */
#include "support/sftp_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString kSshd = QStringLiteral("/usr/sbin/sshd");

// True only when the program started, ended by itself within 30 seconds and returned 0. A program
// that cannot start makes `waitForFinished` return false as well.
bool run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Listening on port 0 lets the system choose an unused port. The probe closes on return, so
// another process can take the port before sshd binds it; `start` therefore asks for a new one on
// each attempt. 0 means that no port was found.
int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

SftpServer::SftpServer(Options options)
{
    m_ok = start(options);
}

SftpServer::~SftpServer()
{
    // No process exists when `start` gave up before the launch loop.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString SftpServer::home(const QString& relative) const
{
    const QString folder = m_dir.filePath(QStringLiteral("home"));
    return relative.isEmpty() ? folder : folder + QLatin1Char('/') + relative;
}

QString SftpServer::remoteConfig(const QString& name) const
{
    return QStringLiteral("[%1]\ntype = sftp\nhost = 127.0.0.1\nport = %2\nuser = %3\nkey_file = %4\n")
        .arg(name, QString::number(m_port), m_user, m_dir.filePath(QStringLiteral("user_key")));
}

bool SftpServer::start(const Options& options)
{
    if (!QFileInfo(kSshd).isExecutable()) {
        m_why = "sshd is not installed (Debian package openssh-server)";
        return false;
    }
    if (!m_dir.isValid() || !QDir().mkpath(home())) {
        m_why = "no scratch folder";
        return false;
    }
    const passwd* account = ::getpwuid(::geteuid());
    if (!account) {
        m_why = "the test's user has no account entry";
        return false;
    }
    m_user = QString::fromLocal8Bit(account->pw_name);
    // sshd started by root wants its privilege separation folder, which the system makes at boot.
    if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd")) &&
        !QDir().mkpath(QStringLiteral("/run/sshd"))) {
        m_why = "/run/sshd cannot be made";
        return false;
    }
    // ssh-keygen writes each private key under the given name and its public half beside it with
    // ".pub" added; the copy below relies on that second file.
    for (const char* key : {"host_key", "user_key"})
        if (!run(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  QString(), QStringLiteral("-f"), m_dir.filePath(QLatin1String(key))})) {
            m_why = "ssh-keygen failed";
            return false;
        }
    if (!QFile::copy(m_dir.filePath(QStringLiteral("user_key.pub")),
                     m_dir.filePath(QStringLiteral("authorized_keys")))) {
        m_why = "no authorized key";
        return false;
    }
    QFile::setPermissions(m_dir.filePath(QStringLiteral("authorized_keys")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        QString sftp =
            QStringLiteral("internal-sftp -d %1").arg(home()); // a path without blanks (a scratch folder)
        if (options.denyMkdir)
            sftp += QStringLiteral(" -P mkdir");
        // `%4` stands in two lines: the subsystem serves SFTP clients, and the forced command puts
        // the same SFTP server in place of any shell or command a client asks for. Both thus start
        // in `home()` and both refuse mkdir when the option is set.
        const QString config =
            QStringLiteral(
                "Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile none\nAuthorizedKeysFile %3\n"
                "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                "PermitRootLogin yes\nStrictModes no\nUsePAM no\nSubsystem sftp %4\n"
                "ForceCommand %4\nAllowTcpForwarding no\nX11Forwarding no\n")
                .arg(QString::number(m_port), m_dir.filePath(QStringLiteral("host_key")),
                     m_dir.filePath(QStringLiteral("authorized_keys")), sftp);
        QFile file(m_dir.filePath(QStringLiteral("sshd_config")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
            m_why = "the server's configuration cannot be written";
            return false;
        }
        // Closing flushes the buffered text, so sshd finds the whole configuration when it reads
        // the file.
        file.close();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the child between fork and exec: the kernel then kills sshd if the test dies
        // without reaching the destructor.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // -D: in the foreground, as the test's child; -e: its log on stderr.
        m_process->start(kSshd,
                         {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), file.fileName()});
        if (!m_process->waitForStarted(10000))
            continue;
        m_output.clear();
        QElapsedTimer timer;
        timer.start();
        // The log can arrive in pieces, so it is gathered and searched as a whole. The wait ends
        // early when sshd exits, for instance because its port was taken.
        while (timer.elapsed() < 10000 && m_process->state() != QProcess::NotRunning) {
            if (m_process->waitForReadyRead(100))
                m_output += m_process->readAll();
            if (m_output.contains("Server listening on")) {
                // Keep reading what it logs, so that it never blocks on a full pipe.
                QObject::connect(m_process.get(), &QProcess::readyRead, m_process.get(),
                                 [p = m_process.get()] { p->readAll(); });
                return true;
            }
        }
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_why = "sshd did not start: " + m_output.toStdString();
    return false;
}
