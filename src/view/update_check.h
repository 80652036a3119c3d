#pragma once

#include <QCoroTask>

class QWidget;

// Asks the update feed now and tells the user when a newer version exists, offering its
// download page in the browser. Nothing is downloaded.
QCoro::Task<void> checkForUpdatesInForeground(QWidget* context);
