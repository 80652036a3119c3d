#pragma once

#include "platform/mount_host.h"
#include "util/windows_drive.h"

#include <QCoroTask>
#include <QList>

// The drives: read from this machine when the engine is the program's own, otherwise asked of
// the engine letter by letter, A to Z, one after the other; none without a selected connection.
QCoro::Task<QList<WindowsDrive>> getDrives(bool isInternal);

// The mount host of the program: this machine's (platform::systemMountHost) for all it does,
// except the drives, which are those of the selected engine's host (getDrives).
const platform::MountHost& engineMountHost();
