#pragma once

#include "model/file_item.h"

#include <QList>
#include <functional>
#include <memory>

class ExplorerView;

// The commands of a pane that act on files: new folder, rename, delete, paste and drops (with
// the copy-or-move decision and its confirmation). The tree and the list hand them to the
// pane, which passes them here (its own dialogs, ExplorerOperations, unless a factory is set);
// without a handler those menu entries are disabled and drops are refused.
class ExplorerFileCommands
{
public:
    virtual ~ExplorerFileCommands() = default;
    virtual void onCreateDirectory(FileItemPtr parent) = 0;
    virtual void onRename(FileItemPtr item) = 0;
    virtual void onDelete(QList<FileItemPtr> items) = 0;
    virtual void onPaste(FileItemPtr target) = 0;
    virtual void onDrop(QList<FileItemPtr> items, FileItemPtr target, bool ctrlHeld, bool isCut,
                        bool isKeyPaste) = 0;
    // The create-alias dialog with a proposed name for the pane's folder.
    virtual void onCreateAlias(QString proposedName) = 0;
};

// Makes the handler of each new pane; while none is set, panes use ExplorerOperations.
using ExplorerFileCommandsFactory = std::function<std::shared_ptr<ExplorerFileCommands>(ExplorerView* pane)>;
void setExplorerFileCommandsFactory(ExplorerFileCommandsFactory factory);
const ExplorerFileCommandsFactory& explorerFileCommandsFactory();
