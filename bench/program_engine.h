#pragma once

#include "controller/embedded_rclone_manager.h"
#include "support/rclone_engine.h"

#include <QCoroTask>

namespace bench {

// The engine as the program runs its own: started keeping finished calls a day, then told how
// long to keep them once the program follows it.
inline RcloneEngine::Options programEngineOptions()
{
    RcloneEngine::Options options;
    options.extraArgs = {QStringLiteral("--rc-job-expire-duration=24h")};
    return options;
}

// Has the program's engine manager take `engine` as its own and follow it; false when the engine
// did not take how long it keeps finished calls.
inline bool followAsProgramEngine(const RcloneEngine& engine)
{
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    manager.useMainWindowEngine(engine.port(),
                                EngineAccount{engine.options().user, engine.options().password});
    return QCoro::waitFor(manager.followJobEndsClosely());
}

} // namespace bench
