/*
 * Joins root and path with no separator added; an absent root counts as empty.
 */
#include "view/explorer/open_in_file_manager.h"

#include "platform/file_manager.h"

void openInFileManager(const FileItem& item)
{
    platform::revealInFileManager(item.Remote.value_or(QString()) + item.Path, item.IsDir);
}
