/*
 * Answers with names fixed at build time, except for the search path lookup, which gives empty
 * text when the engine is absent.
 */
#include "platform/engine_executable.h"

#include <QStandardPaths>

namespace platform {
QString bundledEngineFileName()
{
    return QStringLiteral("rclone");
}
QString engineOnSearchPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("rclone"));
}
QString localEngineOs()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}
} // namespace platform
