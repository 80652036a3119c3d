#include "controller/remote_controller.h"

RemoteController& RemoteController::instance()
{
    static RemoteController controller;
    return controller;
}

QCoro::Task<void> RemoteController::init()
{
    co_return;
}
