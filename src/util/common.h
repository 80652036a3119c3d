#pragma once

#include "model/file_item.h"

// Ends the process with this exit code at once.
[[noreturn]] void exitApp(int code);

// Opens the file item's local folder (its root joined with its path) in the system's file
// manager, without waiting.
void openInFileManager(const FileItem& item);
