#pragma once

#include <QString>

// Engine path helpers: the functions that turn the application's (remote or local root, path)
// pairs into the engine's location texts live in this file too.

// The default folder of the engine's log file: the user's Documents folder as the platform
// reports it, with the platform's separators.
QString getDefaultLogFolderPath();
