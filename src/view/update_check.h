#pragma once

#include <QCoroTask>

class QWidget;

// Asks the update feed now and tells the user when a newer version exists, offering its
// download page in the browser. Nothing is downloaded. When the user asked for the check, every
// other outcome is told as well: up to date, the feed unreachable, no update server set.
QCoro::Task<void> checkForUpdatesInForeground(QWidget* context, bool userAsked = false);
