/*
 * Runs the rclone found on the search path to learn its version and which flags it takes. The
 * version text is fetched once and kept for the life of the process, and the version number and
 * comparison are worked out from it; a flag check starts a new process at each call.
 */
#include "support/engine_version.h"

#include <QProcess>
#include <QRegularExpression>

namespace enginetest {

QString engineVersionLine()
{
    static const QString line = [] {
        QProcess process;
        process.start(QStringLiteral("rclone"), {QStringLiteral("version")});
        if (!process.waitForFinished(30000))
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    }();
    return line;
}

QVersionNumber engineVersion()
{
    static const QRegularExpression number(QStringLiteral("v(\\d+\\.\\d+(\\.\\d+)?)"));
    // "rclone v1.60.1-DEV" gives "1.60.1". Without a match the captured text is empty and the
    // version null, which sorts below 1.60.
    return QVersionNumber::fromString(number.match(engineVersionLine()).captured(1));
}

bool engineIsAtLeast(int major, int minor)
{
    return engineVersion() >= QVersionNumber(major, minor);
}

bool engineTakesFlag(const QString& flag)
{
    QProcess process;
    process.start(QStringLiteral("rclone"), {QStringLiteral("version"), flag});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace enginetest
