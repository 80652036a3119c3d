#pragma once

#include "util/windows_drive.h"

#include <QCoroTask>
#include <QList>

namespace platform {
// The local disks of this machine with their free space: the logical disks on Windows, the
// root "/" elsewhere. An empty list when they cannot be read.
QCoro::Task<QList<WindowsDrive>> localDrives();
} // namespace platform
