#pragma once

#include "util/windows_drive.h"

#include <QCoroTask>
#include <QList>

// The drives: read from this machine when the engine is the program's own, otherwise asked of
// the engine letter by letter, A to Z, one after the other; none without a selected connection.
QCoro::Task<QList<WindowsDrive>> getDrives(bool isInternal);
