#pragma once

#include <QCoroTask>

// Waits `ms` on a precise timer: a coarse one may fire up to a twentieth early or late.
QCoro::Task<void> waitPrecisely(int ms);
