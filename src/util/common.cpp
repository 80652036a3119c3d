/*
 * Ends the process without the usual cleanup and opens a file item's folder.
 */
#include "util/common.h"

#include "platform/file_manager.h"

#include <QCoreApplication>
#include <cstdlib>

void exitApp(int code)
{
    // `_Exit` runs no exit handlers or static destructors and need not flush streams, so buffered
    // output is written first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void openInFileManager(const FileItem& item)
{
    platform::openFolderInFileManager(item.Remote.value_or(QString()) + item.Path);
}
