/*
 * Gives fixed answers for Windows, with an empty result for the engine on the search path.
 */
#include "platform/engine_executable.h"

namespace platform {
QString bundledEngineFileName()
{
    return QStringLiteral("rclone.exe");
}
QString engineOnSearchPath()
{
    return {};
}
QString localEngineOs()
{
    return QStringLiteral("windows");
}
} // namespace platform
