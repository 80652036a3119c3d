#pragma once

#include "controller/file_operation.h"
#include "model/file_item.h"
#include "view/explorer/engine_location.h"
#include "view/explorer/explorer_commands.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class ConnectionInfo;
class CustomDialog;
class ExplorerView;
class QLineEdit;

// The folder a drop or paste onto `target` goes into: the target when it is a folder, else the
// folder holding it.
FileItemPtr dropTargetFolder(const FileItemPtr& target);
// Whether a drop copies (true) or moves: a keyboard paste follows the clipboard's cut flag
// alone; a drag within one remote moves, between remotes copies, and Ctrl turns that round.
// Judged by the first item.
bool dropCopies(const FileItem& first, const FileItem& targetFolder, bool ctrlHeld, bool isCut,
                bool isKeyPaste);
// The target's name in the drop question: the remote for a root (or a folder without a name),
// else its display name or name.
QString dropTargetName(const FileItem& folder);
// The "remote" option of an alias of `folder`: "gdrive:docs", "gdrive:", or "C:/Users/me" for a
// local folder.
QString aliasRemoteValue(const FileItem& folder);

enum class RenameCheck { ok, unchanged, invalidName, nameExists, nameTooLong };
// Judges a new name (already trimmed) for `item` in a folder holding `siblings`: names with "/"
// or "\" and the names "." and ".." are invalid; a name another entry of the folder has is
// taken (ignoring case on Windows drives).
RenameCheck checkRename(const FileItem& item, const QString& newName, const QList<FileItemPtr>& siblings);
// The same rule for a name (already trimmed) that new folders and renames share, in a folder of
// `remote` holding `siblings`; the entry at `ownPath` (the renamed item) is no clash.
RenameCheck checkItemName(const QString& name, const QString& remote, const QList<FileItemPtr>& siblings,
                          const QString& ownPath = {});
// Whether names on this root ignore case: a Windows drive ("D:/").
bool ignoresNameCase(const QString& remote);

// An item of a copy or move whose name an entry of the target folder already has.
struct DropClash
{
    enum Kind { replacesFile, mergesFolder, otherKind };
    FileItemPtr item;
    Kind kind = replacesFile;
};
// The items that would land on an entry of `entries` (the target folder's listing): a file on a
// file is replaced, a folder on a folder merges with it, and a file and a folder of one name
// cannot take each other's place. An item that is that very entry (a copy into its own folder) is
// no clash.
QList<DropClash> findDropClashes(const QList<FileItemPtr>& items, const FileItem& targetFolder,
                                 const QList<FileItemPtr>& entries);

// The file commands of one explorer pane: the new-folder, rename and delete dialogs, the drop
// decision with its confirmation, paste and the create-alias dialog. Each dialog acts once,
// after it has closed, and starts the file operation without waiting for it.
class ExplorerOperations : public ExplorerFileCommands
{
public:
    explicit ExplorerOperations(ExplorerView* pane);

    void onCreateDirectory(FileItemPtr parent) override;
    void onRename(FileItemPtr item) override;
    void onDelete(QList<FileItemPtr> items) override;
    void onPaste(FileItemPtr target) override;
    void onDrop(QList<FileItemPtr> items, FileItemPtr target, bool ctrlHeld, bool isCut,
                bool isKeyPaste) override;
    void onCreateAlias(QString proposedName) override;

    // Starts the copy or the move without asking.
    static void carryOutDrop(QList<FileItemPtr> items, FileItemPtr targetFolder, bool copy);
    // Lists the target folder and the items' own folders, then copies or moves the items that
    // are still there. Asks first when `confirm` is set or when items would land on entries of
    // the same name; those are replaced only on the user's word. A move of the clipboard's cut
    // items (`fromCut`) empties the clipboard once it starts.
    static QCoro::Task<void> transfer(QPointer<QWidget> host, QList<FileItemPtr> items,
                                      FileItemPtr targetFolder, bool copy, bool confirm, bool fromCut);
    // The check and question of a transfer, for every command that writes into a folder: the
    // items that may go, none when the user cancelled or nothing is left to send.
    static QCoro::Task<QList<FileItemPtr>> itemsToTransfer(QPointer<QWidget> host, QList<FileItemPtr> items,
                                                           FileItemPtr targetFolder, bool copy, bool confirm);
    // Registers the alias typed into the open alias dialog.
    QCoro::Task<void> createAlias();
    CustomDialog* showMessageDialog(const QString& title, const QString& text);

private:
    QWidget* host() const;
    QCoro::Task<void> rename(FileItemPtr item, QString newName);
    QCoro::Task<void> createDirectory(FileItemPtr parent, QString name);
    enum class DropAnswer { none, all, replace, skip };
    // The confirmation of a drop, naming the items that would land on entries of the same name;
    // not yet open. The button pressed is put into `answer`.
    static CustomDialog* showDropConfirmation(QWidget* host, const QList<FileItemPtr>& items,
                                              const FileItemPtr& targetFolder, bool copy,
                                              const QList<DropClash>& clashes,
                                              std::shared_ptr<DropAnswer> answer);

    QPointer<ExplorerView> m_pane;
    QPointer<CustomDialog> m_aliasDialog;
    QPointer<QLineEdit> m_aliasEdit;
};

// The transfer's check and question for the file operations' upload and download.
class ExplorerWriteQuestion : public WriteQuestion
{
public:
    // `host` gives the window the question opens over.
    explicit ExplorerWriteQuestion(std::function<QWidget*()> host) : m_host(std::move(host)) {}
    QCoro::Task<QList<FileItemPtr>> itemsToWrite(QList<FileItemPtr> items, FileItemPtr targetFolder) override;

private:
    std::function<QWidget*()> m_host;
};
