#pragma once

#include <QString>

namespace platform {
// Starts the system's file manager on a local path ("D:/Users/ann" or "/home/ann"); does not
// wait and does not check the result.
void openFolderInFileManager(const QString& path);
// Shows a local file or folder in the system's file manager: a folder opens, a file is shown in
// its folder. A file is never opened or run.
void revealInFileManager(const QString& path, bool isDir);
// The folder the file manager opens to reveal `path`: the path itself for a folder, else the
// folder holding it.
QString revealFolderOf(const QString& path, bool isDir);
} // namespace platform
