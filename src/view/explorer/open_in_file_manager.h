#pragma once

#include "model/file_item.h"

// Shows the file item's local path (its root joined with its path) in the system's file
// manager, without waiting: a folder opens, a file is shown in its folder and never run.
void openInFileManager(const FileItem& item);
