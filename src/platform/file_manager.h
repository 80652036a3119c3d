#pragma once

#include <QString>

namespace platform {
// Starts the system's file manager on a local path ("D:/Users/ann" or "/home/ann"); does not
// wait and does not check the result.
void openFolderInFileManager(const QString& path);
} // namespace platform
