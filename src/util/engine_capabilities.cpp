/*
 * Reads an engine's version text into numbers and answers feature questions by comparing them with
 * a minimum version. The feature functions all go through atLeast, so they share its answer for
 * unreadable texts.
 */
#include "util/engine_capabilities.h"

#include <QRegularExpression>

namespace engine {

std::optional<QVersionNumber> readVersion(const QString& engineVersion)
{
    static const QRegularExpression pattern(QStringLiteral("^[vV]?(\\d+)\\.(\\d+)(?:\\.(\\d+))?(?![\\d.])"));
    const QRegularExpressionMatch match = pattern.match(engineVersion.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return QVersionNumber(match.captured(1).toInt(), match.captured(2).toInt(),
                          match.captured(3).isEmpty() ? 0 : match.captured(3).toInt());
}

bool atLeast(const QString& engineVersion, int major, int minor)
{
    const std::optional<QVersionNumber> version = readVersion(engineVersion);
    // "1.64" is read as 1.64.0 and passes a minimum of 1.64; "1.63.9" does not.
    return !version || *version >= QVersionNumber(major, minor);
}

bool bisyncTakesCreateEmptySrcDirs(const QString& engineVersion)
{
    return atLeast(engineVersion, 1, 64);
}

bool bisyncRemoteControlTakesMaxDelete(const QString& engineVersion)
{
    return atLeast(engineVersion, 1, 64);
}

bool writesPartialFiles(const QString& engineVersion)
{
    return atLeast(engineVersion, 1, 63);
}

bool takesS3DirectoryMarkers(const QString& engineVersion)
{
    return atLeast(engineVersion, 1, 61);
}

} // namespace engine
