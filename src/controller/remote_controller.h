#pragma once

#include <QCoroTask>

// The engine's provider catalogue; creates, edits and deletes remotes.
class RemoteController
{
public:
    static RemoteController& instance();
    QCoro::Task<void> init();
};
