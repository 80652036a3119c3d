#include "controller/mount_controller.h"

MountController& MountController::instance()
{
    static MountController controller;
    return controller;
}

QCoro::Task<void> MountController::init()
{
    co_return;
}
