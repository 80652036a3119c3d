/*
 * Builds the list with the path as an entry of its own, so it is left unquoted.
 */
#include "platform/engine_console.h"

namespace platform {

QStringList engineConfigArguments(const QString& configPath)
{
    QStringList arguments{QStringLiteral("config")};
    if (!configPath.isEmpty())
        arguments << QStringLiteral("--config") << configPath;
    return arguments;
}

} // namespace platform
