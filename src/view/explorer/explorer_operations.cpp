/*
 * Carries out the file commands of an explorer pane: asks for names, checks them, confirms
 * deletions and settles what a paste or drop may send before FileOperation does the work. The
 * name, clash and copy-or-move decisions are plain functions of their arguments, and the command
 * methods build their dialogs around them. Pastes and drops both run through transfer, which lets
 * itemsToTransfer reduce the list and gives the rest to carryOutDrop; ExplorerWriteQuestion enters
 * the same check without the sending. Commands that list folders are coroutines, so the pane or
 * window may vanish at a co_await: it is held in a QPointer and tested again before use.
 */
#include "view/explorer/explorer_operations.h"

#include "view/components/component_support.h"

#include "controller/connection_controller.h"
#include "controller/fetch_child_file_items.h"
#include "controller/fetchremotelist.h"
#include "controller/file_operation.h"
#include "controller/remote_controller.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/cut_copy_paste.h"
#include "model/theme_style.h"
#include "util/dprint.h"
#include "util/file_size_formatter.h"
#include "util/rclone_path.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/elided_label.h"
#include "view/dlg_util.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_tabs.h"
#include "view/explorer/explorer_view.h"
#include "view/explorer/item_display.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kDropTableRowHeight = 32;
// Longer lists keep this height and scroll.
constexpr int kDropTableVisibleRows = 10;
// Counted in bytes of UTF-8, not in characters: 128 letters "é" take two bytes each, make 256 and
// are refused, while 255 plain ASCII letters pass.
constexpr qsizetype kMaxNameBytes = 255;

// The button has no parent yet, so each caller has to hand it to a dialog. The object name is the
// fixed handle to it, since the text changes with the language.
QPushButton* dialogButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(objectName);
    return button;
}

// Titles may carry item names of any length, so they wrap at a fixed width instead of widening the
// dialog.
QLabel* titleLabel(const QString& text)
{
    QLabel* label = CustomDialogFrame::makeTitleLabel(text);
    label->setWordWrap(true);
    label->setMaximumWidth(560);
    return label;
}

// A dialog asking for one name: confirmed by its confirming button or Enter in the field,
// cancelled any other way. `onConfirmed` gets the text with blanks removed at both ends.
CustomDialog* showNameDialog(QWidget* host, const QString& objectName, const QString& title,
                             const QString& hint, const QString& confirmText,
                             std::function<void(QString)> onConfirmed)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* edit = new QLineEdit; // the shared name text starts empty each time
    edit->setObjectName(QStringLiteral("folderNameField"));
    edit->setPlaceholderText(hint);
    edit->setMinimumWidth(360);
    auto* cancel = dialogButton(l10n.cancel(), QStringLiteral("cancelButton"));
    auto* confirm = dialogButton(confirmText, QStringLiteral("confirmButton"));
    ModalBarrierDialog::markDefaultButton(confirm);
    auto* dialog = new CustomDialog(titleLabel(title), edit, {cancel, confirm},
                                    CustomDialogFrame::kDefaultContentSpacing, host);
    dialog->setObjectName(objectName);
    // The dialog frees itself once closed, so the returned pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // Escape or a closed window ends with Rejected, so the callback runs for Accepted alone. The
    // text may be empty after trimming; callers have to test for it.
    QObject::connect(dialog, &QDialog::finished, dialog, [edit, onConfirmed](int result) {
        if (result == QDialog::Accepted && onConfirmed)
            onConfirmed(edit->text().trimmed());
    });
    dialog->open();
    // Runs when control is back in the event loop, after the dialog has been shown. With the field
    // as context, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
    return dialog;
}

// Opens the message and returns at once, without waiting for the answer. The caller goes on
// working while it shows, and a second message may open over the first.
CustomDialog* messageDialog(QWidget* host, const QString& title, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("messageText"));
    label->setWordWrap(true);
    label->setMaximumWidth(560);
    auto* ok = dialogButton(AppLocalizations::current().ok(), QStringLiteral("confirmButton"));
    ModalBarrierDialog::markDefaultButton(ok);
    auto* dialog =
        new CustomDialog(titleLabel(title), label, {ok}, CustomDialogFrame::kDefaultContentSpacing, host);
    dialog->setObjectName(QStringLiteral("messageDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}

// Names are compared by the rule of the folder's remote: without case on a bare drive such as
// "D:/", with case elsewhere, also when the folder has no remote.
Qt::CaseSensitivity nameCase(const FileItem& folder)
{
    return ignoresNameCase(folder.Remote.value_or(QString())) ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// The folder an item was listed from.
FileItemPtr sourceFolderOf(const FileItemPtr& item)
{
    if (item->Parent)
        return item->Parent;
    // Without a Parent a stand-alone folder is built from the item's remote and parent path. It
    // has no name, but remote and path are what the folder comparisons here read.
    auto parent = std::make_shared<FileItem>();
    parent->IsDir = true;
    parent->Remote = item->Remote;
    parent->Path = getParentPath(item->Path);
    return parent;
}

// A folder's path with no "/" at either end, so that "/a/b/" and "a/b" name the same folder.
QString bareFolderPath(const FileItem& folder)
{
    // A path of slashes alone becomes empty, which the callers take for the root.
    QString path = folder.Path;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Both names pass through deleteColonInString before they are compared, and the case rule comes
// from the first argument. A missing remote counts as an empty name, so two items without one are
// on the same remote.
bool onSameRemote(const FileItem& a, const FileItem& b)
{
    return deleteColonInString(a.Remote.value_or(QString()))
               .compare(deleteColonInString(b.Remote.value_or(QString())), nameCase(a)) == 0;
}

// Whether `folder` is `target` or holds it, however deep.
bool holdsFolder(const FileItem& folder, const FileItem& target)
{
    if (!onSameRemote(folder, target))
        return false;
    const QString outer = bareFolderPath(folder);
    const QString inner = bareFolderPath(target);
    // An empty outer path is the root and holds everything on its remote. The added "/" keeps the
    // test to whole path parts: "a/b" holds "a/b/c" but not "a/bc", which a plain prefix test
    // would accept.
    return outer.isEmpty() || inner.compare(outer, nameCase(folder)) == 0 ||
           inner.startsWith(outer + QLatin1Char('/'), nameCase(folder));
}

// Remote and bare path must both match, so "/docs/" and "docs" on one remote are the same folder.
bool sameFolder(const FileItem& a, const FileItem& b)
{
    return onSameRemote(a, b) && bareFolderPath(a).compare(bareFolderPath(b), nameCase(a)) == 0;
}

// Looks for the name alone, by the folder's case rule; size, time and kind are not compared. Null
// entries are skipped.
bool listed(const FileItem& item, const FileItem& folder, const QList<FileItemPtr>& entries)
{
    const Qt::CaseSensitivity cs = nameCase(folder);
    return std::any_of(entries.begin(), entries.end(), [&](const FileItemPtr& entry) {
        return entry && entry->Name.compare(item.Name, cs) == 0;
    });
}

// The item must not be null, which findDropClashes ensures. The third kind leaves the switch, so
// the last return serves it and the function has a result on every path.
QString clashLine(const DropClash& clash)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    switch (clash.kind) {
    case DropClash::replacesFile:
        return l10n.dropReplacesFile(clash.item->Name);
    case DropClash::mergesFolder:
        return l10n.dropMergesFolder(clash.item->Name);
    case DropClash::otherKind:
        break;
    }
    return l10n.dropNameTakenByOtherKind(clash.item->Name);
}

// An empty time gives an empty cell and is not passed to the formatter.
QString dropModTimeText(const FileItem& item)
{
    const QString text = item.ModTime.toString();
    return text.isEmpty() ? QString() : formatModTime(text);
}

// Builds a display-only table, with neither editing, selection nor focus. Each item is
// dereferenced, so the list must hold no null; itemsToTransfer has removed them by then.
QWidget* dropItemsTable(const QList<FileItemPtr>& items)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* table = new QTableWidget(static_cast<int>(items.size()), 4);
    table->setObjectName(QStringLiteral("dropItemsTable"));
    // A title longer than its column (a language's long words) ends in "…", whole in a tooltip.
    table->setHorizontalHeader(
        new ElidingHeaderView(table->style()->pixelMetric(QStyle::PM_HeaderMargin), table));
    table->setHorizontalHeaderLabels({QString(), l10n.name(), l10n.dateModified(), l10n.size()});
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kDropTableRowHeight);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setIconSize(QSize(24, 24));
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->setSectionResizeMode(3, QHeaderView::Fixed);
    table->setColumnWidth(0, 40);
    table->setColumnWidth(2, 150);
    table->setColumnWidth(3, 100);
    // Icons are drawn for the screen's scale so that they stay sharp; without an application
    // object the scale is 1.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    for (int row = 0; row < items.size(); ++row) {
        const FileItem& item = *items[row];
        auto* icon = new QTableWidgetItem;
        icon->setIcon(QIcon(iconPixmap(getDisplayIconData(item), QColor(0xFF9E9E9E), 24, dpr)));
        table->setItem(row, 0, icon);
        table->setItem(row, 1, new QTableWidgetItem(item.Name));
        table->setItem(row, 2, new QTableWidgetItem(dropModTimeText(item)));
        // The size stays blank for folders and for a negative size; a file of 0 bytes still shows
        // its size.
        auto* size =
            new QTableWidgetItem(!item.IsDir && item.Size >= 0
                                     ? FileSizeFormatter::readableFileSize(static_cast<double>(item.Size))
                                     : QString());
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 3, size);
    }
    // The height follows the rows up to the limit: 3 items give 3 * 32 + 4 = 100 pixels below the
    // header's height, 25 items give 10 * 32 + 4 = 324 and scroll.
    const int shownRows = std::min<int>(static_cast<int>(items.size()), kDropTableVisibleRows);
    table->setFixedHeight(header->height() + shownRows * kDropTableRowHeight + 4);
    table->setFixedWidth(600);
    return table;
}

} // namespace

// ---- decisions ---------------------------------------------------------------------------

FileItemPtr dropTargetFolder(const FileItemPtr& target)
{
    // A folder is its own target and a file stands for the folder it lies in. Null comes back as
    // null, so callers have to test the result.
    if (!target || target->IsDir)
        return target;
    return target->Parent ? target->Parent : target;
}

// A key paste follows the clipboard: cut moves, copy copies. A drag within one remote moves and
// one to another remote copies, and Ctrl turns either round. Only the first item is looked at, so
// one decision holds for the whole drag.
bool dropCopies(const FileItem& first, const FileItem& targetFolder, bool ctrlHeld, bool isCut,
                bool isKeyPaste)
{
    if (isKeyPaste)
        return !isCut;
    const bool sameRemote = first.Remote == targetFolder.Remote;
    return sameRemote ? ctrlHeld : !ctrlHeld;
}

// DisplayName goes before Name. A folder without parent and path, or one whose name is empty,
// shows its remote, so messages still have something to call it.
QString dropTargetName(const FileItem& folder)
{
    // A root names its remote. A tab's start folder has no parent either, but a name of its own.
    const QString name = folder.DisplayName.value_or(folder.Name);
    if ((!folder.Parent && folder.Path.isEmpty()) || name.isEmpty())
        return folder.Remote.value_or(QString());
    return name;
}

// A remote that already ends in "/" is joined directly: "D:/" and "Users/me" give "D:/Users/me".
// Other remotes leave the joining to remoteFsString.
QString aliasRemoteValue(const FileItem& folder)
{
    const QString remote = folder.Remote.value_or(QString());
    if (remote.endsWith(QLatin1Char('/')))
        return remote + folder.Path;
    return remoteFsString(remote, folder.Path);
}

// Matches a drive letter and colon with at most one slash of either kind after it: "D:", "D:/" and
// "D:\" match, "D:/Users" and "work:" do not. The expression is built once and kept.
bool ignoresNameCase(const QString& remote)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[/\\\\]?$"));
    return drive.match(remote).hasMatch();
}

// Faults of the name itself are found before the siblings are looked at, so a call with an empty
// sibling list checks just the name. An empty ownPath exempts no sibling, as fits a new item. An
// empty name is not refused here; onCreateDirectory and onRename drop it beforehand.
RenameCheck checkItemName(const QString& name, const QString& remote, const QList<FileItemPtr>& siblings,
                          const QString& ownPath)
{
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return RenameCheck::invalidName;
    // The most that the file systems the engine writes to take for one name.
    if (name.toUtf8().size() > kMaxNameBytes)
        return RenameCheck::nameTooLong;
    // On "D:/" the name "A.txt" clashes with a sibling "a.txt"; on "work:" the two can stand side
    // by side.
    const Qt::CaseSensitivity cs = ignoresNameCase(remote) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const FileItemPtr& sibling : siblings) {
        if (!sibling || (!ownPath.isEmpty() && sibling->Path == ownPath))
            continue; // the item itself: a change of case only is no clash
        if (sibling->Name.compare(name, cs) == 0)
            return RenameCheck::nameExists;
    }
    return RenameCheck::ok;
}

// The first comparison minds case, so "a.txt" to "A.txt" counts as a change. Passing the item's
// own path then keeps its old name from being reported as a clash on a drive that ignores case.
RenameCheck checkRename(const FileItem& item, const QString& newName, const QList<FileItemPtr>& siblings)
{
    if (newName == item.Name)
        return RenameCheck::unchanged;
    return checkItemName(newName, item.Remote.value_or(QString()), siblings, item.Path);
}

// Gives at most one clash for each item, in the order of the items, since the search ends at the
// first entry with a matching name. The case rule is that of the target folder: on "D:/",
// "Photo.JPG" meets "photo.jpg".
QList<DropClash> findDropClashes(const QList<FileItemPtr>& items, const FileItem& targetFolder,
                                 const QList<FileItemPtr>& entries)
{
    const Qt::CaseSensitivity cs = nameCase(targetFolder);
    QList<DropClash> out;
    for (const FileItemPtr& item : items) {
        if (!item)
            continue;
        for (const FileItemPtr& entry : entries) {
            if (!entry || entry->Name.compare(item->Name, cs) != 0)
                continue;
            if (entry->Path == item->Path && entry->Remote == item->Remote)
                break; // the item itself, in its own folder
            // Two folders merge and two files replace each other. A file against a folder can do
            // neither, and itemsToTransfer later leaves such an item out whatever the user
            // answers.
            const DropClash::Kind kind = item->IsDir == entry->IsDir ? (item->IsDir ? DropClash::mergesFolder
                                                                                    : DropClash::replacesFile)
                                                                     : DropClash::otherKind;
            out.append(DropClash{item, kind});
            break;
        }
    }
    return out;
}

// ---- the pane's commands ----------------------------------------------------------------

ExplorerOperations::ExplorerOperations(ExplorerView* pane) : m_pane(pane) {}

// Takes the pane's window first, then the widget from scaffoldContext, then the active window. The
// result can be null when the application has no active window; itemsToTransfer allows for that.
QWidget* ExplorerOperations::host() const
{
    if (m_pane)
        return m_pane->window();
    if (QWidget* scaffold = scaffoldContext())
        return scaffold;
    return QApplication::activeWindow();
}

void ExplorerOperations::onCreateDirectory(FileItemPtr parent)
{
    if (!parent)
        return;
    UsageDataCollector::instance().logEvent(QStringLiteral("on_create_directory"));
    const AppLocalizations& l10n = AppLocalizations::current();
    QPointer<ExplorerView> pane = m_pane;
    // The dialog can outlive the pane, so the callback tests the pane before it uses "this". An
    // empty name ends the command without a message.
    showNameDialog(host(), QStringLiteral("createDirectoryDialog"), l10n.createDirectoryUnder(parent->Name),
                   QStringLiteral("Directory Name"), l10n.create(), [this, pane, parent](QString name) {
                       if (name.isEmpty() || !pane)
                           return;
                       createDirectory(parent, name);
                   });
}

// Parent and name are taken by value: they live in the coroutine's frame across the co_await,
// after the dialog callback that started it has returned.
QCoro::Task<void> ExplorerOperations::createDirectory(FileItemPtr parent, QString name)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const QString remote = parent->Remote.value_or(QString());
    // With no siblings given this tests the name alone, so a bad name is refused without listing
    // the folder.
    const RenameCheck check = checkItemName(name, remote, {});
    if (check == RenameCheck::invalidName || check == RenameCheck::nameTooLong) {
        showMessageDialog(l10n.error(),
                          check == RenameCheck::invalidName ? l10n.renameInvalidName() : l10n.nameTooLong());
        co_return;
    }
    QPointer<ExplorerView> pane = m_pane;
    // The folder is asked, not the rows on screen: they may be older than what it holds now.
    const FileListing listing = co_await fetchChildFileItems(parent, false);
    if (!pane)
        co_return;
    // A failed listing skips the clash test and the creation is still handed on; only a name that
    // is known to be taken stops it.
    if (!listing.failed && checkItemName(name, remote, listing.items) == RenameCheck::nameExists) {
        showMessageDialog(l10n.error(), l10n.renameNameExists());
        co_return;
    }
    FileOperation::createDirectory(ViewRef::global(), parent, name);
}

void ExplorerOperations::onRename(FileItemPtr item)
{
    // Items that isOperableItem refuses get no dialog at all.
    if (!item || !FileOperation::isOperableItem(*item))
        return;
    UsageDataCollector::instance().logEvent(QStringLiteral("on_rename"));
    const AppLocalizations& l10n = AppLocalizations::current();
    QPointer<ExplorerView> pane = m_pane;
    showNameDialog(host(), QStringLiteral("renameDialog"),
                   QStringLiteral("Rename \"") + item->Name + QLatin1Char('"'), QStringLiteral("New Name"),
                   l10n.rename(), [this, pane, item](QString name) {
                       if (name.isEmpty() || !pane)
                           return;
                       rename(item, name);
                   });
}

// Checks the name by itself, tells the pane, then checks it again against a fresh listing before
// the job starts. The item and name are held by value, as the caller does not wait for the end.
QCoro::Task<void> ExplorerOperations::rename(FileItemPtr item, QString newName)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    RenameCheck check = checkRename(*item, newName, {});
    if (check == RenameCheck::unchanged)
        co_return;
    if (check == RenameCheck::invalidName || check == RenameCheck::nameTooLong) {
        showMessageDialog(l10n.error(),
                          check == RenameCheck::invalidName ? l10n.renameInvalidName() : l10n.nameTooLong());
        co_return;
    }
    QPointer<ExplorerView> pane = m_pane;
    // The list is fetched before the first suspension and held weakly, since either it or the pane
    // may be gone when the coroutine resumes.
    QPointer<ExplorerListView> list = pane ? pane->listView() : nullptr;
    // From here on every way out has to lead to a new load: the finished job brings one, and the
    // failure path below asks for it. An added early return after this call would leave the list
    // waiting.
    if (pane)
        pane->beginRename(*item, newName);
    // The folder is asked, not the rows on screen: they may be older than what it holds now.
    FileItemPtr parent = item->Parent;
    if (!parent) {
        parent = std::make_shared<FileItem>();
        parent->IsDir = true;
        parent->Remote = item->Remote;
        parent->Path = getParentPath(item->Path);
    }
    const FileListing listing = co_await fetchChildFileItems(parent, false);
    // A failed listing leaves "check" at ok and "started" false, so the message below says that
    // the rename failed. Only a clash found in the fresh listing is reported as a taken name.
    bool started = false;
    if (!listing.failed) {
        check = checkRename(*item, newName, listing.items);
        if (check == RenameCheck::ok)
            started = co_await FileOperation::renameFileItem(ViewRef::global(), item, newName);
    }
    if (started)
        co_return; // the finished job reloads the folder
    // Nothing will end the loading state: the list shows its folder again.
    if (list)
        list->reload();
    if (!pane)
        co_return;
    showMessageDialog(l10n.error(),
                      check == RenameCheck::nameExists ? l10n.renameNameExists() : l10n.renameFailed());
}

void ExplorerOperations::onDelete(QList<FileItemPtr> items)
{
    UsageDataCollector::instance().logEvent(QStringLiteral("on_delete"));
    // Filtered before the dialog is built, so the number the user confirms is the number of items
    // sent for deletion.
    items.removeIf([](const FileItemPtr& item) { return !item || !FileOperation::isOperableItem(*item); });
    if (items.isEmpty()) {
        appLogDebug(QStringLiteral("onDelete: nothing that can be deleted"));
        return;
    }
    const AppLocalizations& l10n = AppLocalizations::current();
    const qint64 count = items.size();
    auto* text = new QLabel(l10n.confirmDeleteItems(count));
    text->setObjectName(QStringLiteral("deleteText"));
    text->setWordWrap(true);
    auto* cancel = dialogButton(l10n.cancel(), QStringLiteral("cancelButton"));
    auto* remove = dialogButton(l10n.delete_(), QStringLiteral("confirmButton"));
    // What is deleted cannot come back: Return keeps it.
    ModalBarrierDialog::markDefaultButton(cancel);
    auto* dialog = new CustomDialog(titleLabel(l10n.deleteItems(count)), text, {cancel, remove},
                                    CustomDialogFrame::kDefaultContentSpacing, host());
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The answer is one of two fixed texts, or none when the dialog closed otherwise.
    auto answer = std::make_shared<QString>();
    // The answer is written before the dialog is closed, because finished is emitted from within
    // reject or accept and its handler reads the answer at once.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = QStringLiteral("Cancel");
        dialog->reject();
    });
    QObject::connect(remove, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = QStringLiteral("Delete");
        dialog->accept();
    });
    // The handler keeps its own copy of the list, as this method returns while the dialog is still
    // open. Closing the dialog with Escape leaves the answer empty, which is logged as "null" and
    // deletes nothing.
    QObject::connect(dialog, &QDialog::finished, dialog, [items, answer](int) {
        appLogDebug(QStringLiteral("onDelete: value=") +
                    (answer->isEmpty() ? QStringLiteral("null") : *answer));
        if (*answer == QLatin1String("Delete"))
            FileOperation::deleteFileItems(ViewRef::global(), items);
    });
    dialog->open();
}

void ExplorerOperations::onPaste(FileItemPtr target)
{
    if (!target)
        return;
    // A list of its own: later changes of the clipboard do not reach this paste.
    const CutCopyPaste& clipboard = CutCopyPaste::instance();
    const QList<FileItemPtr> items = clipboard.items();
    if (items.isEmpty())
        return;
    // A cut moves and a copy copies. The drag confirmation is off here, so the user is asked only
    // when names clash; the last argument lets transfer empty the clipboard after a cut.
    transfer(host(), items, target, !clipboard.isCutMode, false, clipboard.isCutMode);
}

void ExplorerOperations::onDrop(QList<FileItemPtr> items, FileItemPtr target, bool ctrlHeld, bool isCut,
                                bool isKeyPaste)
{
    const FileItemPtr folder = dropTargetFolder(target);
    if (items.isEmpty() || !folder || !items.first())
        return;
    // Decided before the list is moved away on the next line. The first item was tested above
    // because it is dereferenced here; null items further back are dropped in itemsToTransfer.
    const bool copy = dropCopies(*items.first(), *folder, ctrlHeld, isCut, isKeyPaste);
    // The confirmation setting is read at each drop, so a change in the dialog's check box holds
    // from the next one. The last argument is false: a drop leaves the clipboard as it is.
    transfer(host(), std::move(items), folder, copy, settingsControllerProvider().state().confirmDragAndDrop,
             false);
}

void ExplorerOperations::carryOutDrop(QList<FileItemPtr> items, FileItemPtr targetFolder, bool copy)
{
    if (copy)
        FileOperation::copyFileItems(ViewRef::global(), std::move(items), std::move(targetFolder));
    else
        FileOperation::moveFileItems(ViewRef::global(), std::move(items), std::move(targetFolder));
}

// An empty result covers refusal, cancelling and nothing left to send; the user has been told
// where that was needed, so this ends silently.
QCoro::Task<void> ExplorerOperations::transfer(QPointer<QWidget> host, QList<FileItemPtr> items,
                                               FileItemPtr targetFolder, bool copy, bool confirm,
                                               bool fromCut)
{
    const QList<FileItemPtr> chosen =
        co_await itemsToTransfer(host, std::move(items), targetFolder, copy, confirm);
    if (chosen.isEmpty())
        co_return;
    // The clipboard is emptied only once items are certain to go, so a refused or cancelled paste
    // leaves the cut items waiting.
    if (fromCut)
        CutCopyPaste::instance().clearItems();
    carryOutDrop(chosen, std::move(targetFolder), copy);
}

// Narrows the list in steps: refuse a folder going into itself, leave out what is already in the
// target, leave out what has vanished from its source, list the target, then ask about clashes.
// Only the items that may go are returned; an empty list means do nothing. The target must not be
// null.
QCoro::Task<QList<FileItemPtr>> ExplorerOperations::itemsToTransfer(QPointer<QWidget> host,
                                                                    QList<FileItemPtr> items,
                                                                    FileItemPtr targetFolder, bool copy,
                                                                    bool confirm)
{
    // A call may come without any window. Only a window that was there and has gone cancels the
    // transfer; without this flag a call with a null host would always end empty.
    const bool hadHost = !host.isNull();
    const AppLocalizations& texts = AppLocalizations::current();
    // A folder never goes into itself or below itself, also where the target is reached by
    // other names (an alias over a folder inside it, the local disk): the whole transfer is
    // refused.
    QStringList intoItself;
    // Dropping "a" onto "a/b" is caught here from the paths alone. A remote's root may have no
    // name, so its target name is shown instead.
    for (const FileItemPtr& item : items)
        if (item && item->IsDir && holdsFolder(*item, *targetFolder))
            intoItself.append(item->Name.isEmpty() ? dropTargetName(*item) : item->Name);
    // This check has to be awaited, so it runs only when the comparison of paths found nothing.
    if (intoItself.isEmpty())
        intoItself = co_await FileOperation::foldersIntoThemselves(items, targetFolder);
    if (hadHost && !host)
        co_return {}; // the window asking went away meanwhile
    if (!intoItself.isEmpty()) {
        messageDialog(host, texts.error(), texts.dropIntoItself(intoItself.join(QStringLiteral(", "))));
        co_return {};
    }
    // What is already in the target folder stays where it is, and the user is told so.
    QStringList alreadyThere;
    QList<FileItemPtr> elsewhere;
    for (const FileItemPtr& item : items) {
        // An empty path is a whole remote, which has no source folder to compare. An item listed
        // from "docs" and dropped on "docs" is set aside, and the others still go on.
        if (item && !item->Path.isEmpty() && sameFolder(*sourceFolderOf(item), *targetFolder))
            alreadyThere.append(item->Name);
        else
            elsewhere.append(item);
    }
    items = elsewhere;
    if (!alreadyThere.isEmpty())
        messageDialog(
            host, texts.error(),
            texts.dropAlreadyThere(dropTargetName(*targetFolder), alreadyThere.join(QStringLiteral(", "))));
    // Only what is still where it was listed goes: a source that is gone is named, not sent.
    QHash<QString, FileListing> sourceListings;
    QList<FileItemPtr> present;
    QStringList gone;
    for (const FileItemPtr& item : items) {
        if (!item)
            continue;
        if (item->Path.isEmpty()) { // a whole remote or disk: nothing holds it
            present.append(item);
            continue;
        }
        const FileItemPtr source = sourceFolderOf(item);
        const QString key = FileOperation::refreshFolder(source->Remote.value_or(QString()), source->Path);
        if (!sourceListings.contains(key))
            sourceListings.insert(key, co_await fetchChildFileItems(source, false));
        // The reference is used only within this round, since the next insertion may move the
        // entries of the hash.
        const FileListing& listing = sourceListings[key];
        // A source folder that cannot be listed counts like a missing item, because nothing shows
        // that the item is still there.
        if (!listing.failed && listed(*item, *source, listing.items))
            present.append(item);
        else
            gone.append(item->Name);
    }
    // Listed after the sources, so that the clash test works on the latest state of the target. It
    // also covers the time that the source listings took.
    const FileListing targetListing = co_await fetchChildFileItems(targetFolder, false);
    if (hadHost && !host)
        co_return {}; // the window asking went away meanwhile
    const AppLocalizations& l10n = AppLocalizations::current();
    if (!gone.isEmpty())
        messageDialog(host, l10n.error(), l10n.dropSourceGone(gone.join(QStringLiteral(", "))));
    if (present.isEmpty())
        co_return {};
    // Without a listing nobody can tell what would be replaced, so nothing is sent.
    if (targetListing.failed) {
        appLogDebug(QStringLiteral("transfer: the target folder could not be listed: ") +
                    targetListing.error);
        messageDialog(host, l10n.error(), l10n.dropTargetUnreadable(dropTargetName(*targetFolder)));
        co_return {};
    }
    const QList<DropClash> clashes = findDropClashes(present, *targetFolder, targetListing.items);
    // With neither a wish to confirm nor a clash there is nothing to ask.
    if (!confirm && clashes.isEmpty())
        co_return present;
    // Shared with the button handlers of the dialog, so it stays valid for them whichever ends
    // first. It stays at none until a button other than Cancel is clicked.
    auto answer = std::make_shared<DropAnswer>(DropAnswer::none);
    QPointer<CustomDialog> dialog = showDropConfirmation(host, present, targetFolder, copy, clashes, answer);
    const int result = co_await openAndAwait(dialog.data());
    if (result != QDialog::Accepted || *answer == DropAnswer::none)
        co_return {};
    QList<FileItemPtr> chosen = present;
    // Skip takes out every clashing item; replace takes out only those of the other kind. With a
    // clashing file a.txt, a folder b against a file b, and a free c, skip sends c, and replace
    // sends a.txt and c. Removal goes by pointer, which works because each clash holds the very
    // item from the list.
    for (const DropClash& clash : clashes)
        if (*answer == DropAnswer::skip || clash.kind == DropClash::otherKind)
            chosen.removeAll(clash.item);
    co_return chosen;
}

// Only builds the dialog; the caller opens it and waits. The user's choice comes back through
// "answer", while the dialog's result merely tells accepted from cancelled.
CustomDialog* ExplorerOperations::showDropConfirmation(QWidget* host, const QList<FileItemPtr>& items,
                                                       const FileItemPtr& targetFolder, bool copy,
                                                       const QList<DropClash>& clashes,
                                                       std::shared_ptr<DropAnswer> answer)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const qint64 count = items.size();
    const QString name = dropTargetName(*targetFolder);
    const QString title =
        copy ? l10n.confirmDragAndDropCopyText(count, name) : l10n.confirmDragAndDropMoveText(count, name);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    column->addWidget(dropItemsTable(items));
    column->addSpacing(10);
    if (!clashes.isEmpty()) {
        auto* heading = new QLabel(l10n.dropExistingItems(clashes.size(), name));
        heading->setObjectName(QStringLiteral("clashHeading"));
        heading->setWordWrap(true);
        column->addWidget(heading);
        QStringList lines;
        for (const DropClash& clash : clashes)
            lines << clashLine(clash);
        auto* list = new QLabel(lines.join(QLatin1Char('\n')));
        list->setObjectName(QStringLiteral("clashList"));
        list->setWordWrap(true);
        // File names may contain text that looks like markup; plain text shows them as they are
        // and keeps the line breaks between entries.
        list->setTextFormat(Qt::PlainText);
        column->addWidget(list);
        column->addSpacing(10);
    }
    auto* box = new QCheckBox(components::plainButtonText(l10n.settingsConfirmDragAndDrop()));
    box->setObjectName(QStringLiteral("confirmDragAndDropBox"));
    box->setChecked(settingsControllerProvider().state().confirmDragAndDrop);
    // Every change is stored at once, whatever the dialog's outcome.
    QObject::connect(box, &QCheckBox::toggled, box,
                     [](bool on) { settingsControllerProvider().updateConfirmDragAndDrop(on); });
    column->addWidget(box);
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(620);
    // The area asks for its content's height plus 4, up to 480: 400 gives 404, while 600 gives 480
    // and scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 480));

    // With entries in the way the user says what becomes of them; nothing is replaced otherwise.
    auto* cancel = dialogButton(l10n.cancel(), QStringLiteral("cancelButton"));
    QList<QWidget*> buttons{cancel};
    const auto answering = [answer](QPushButton* button, DropAnswer value) {
        // Connected before the accept handler added further down. Qt calls slots in the order of
        // their connection, so the answer is set before the dialog closes.
        QObject::connect(button, &QPushButton::clicked, button, [answer, value] { *answer = value; });
        return button;
    };
    if (clashes.isEmpty()) {
        buttons << answering(dialogButton(l10n.ok(), QStringLiteral("confirmButton")), DropAnswer::all);
    } else {
        // Return never replaces what is in the way.
        buttons << answering(dialogButton(l10n.skipExisting(), QStringLiteral("skipButton")),
                             DropAnswer::skip)
                << answering(dialogButton(l10n.replaceExisting(), QStringLiteral("replaceButton")),
                             DropAnswer::replace);
    }
    // Index 1 is OK without clashes and Skip with them, so the order of this list matters: Cancel
    // has to stay first and Replace last. The cast holds because dialogButton made every entry.
    ModalBarrierDialog::markDefaultButton(static_cast<QAbstractButton*>(buttons.at(1)));
    auto* dialog =
        new CustomDialog(titleLabel(title), scroll, buttons, CustomDialogFrame::kDefaultContentSpacing, host);
    dialog->setObjectName(QStringLiteral("dropConfirmationDialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    for (QWidget* button : buttons.mid(1))
        QObject::connect(static_cast<QPushButton*>(button), &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

void ExplorerOperations::onCreateAlias(QString proposedName)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    // Only one alias dialog is open at a time, because the members below remember a single dialog
    // and its name field.
    if (m_aliasDialog)
        m_aliasDialog->close();

    auto* heading = new QWidget;
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(CustomDialogFrame::makeTitleLabel(l10n.createAsAlias()), 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("aliasCloseButton"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    headingRow->addWidget(close);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("aliasBody"));
    body->setFixedWidth(450);
    // Without this the widget would not paint the window colour set in its palette.
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, currentAppTheme().colors.surfaceBright);
    body->setPalette(palette);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(0);
    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(0);
    auto* label = new QLabel(l10n.aliasName() + QLatin1Char('*'));
    fieldColumn->addWidget(label);
    auto* edit = new QLineEdit(proposedName);
    edit->setObjectName(QStringLiteral("aliasNameField"));
    edit->setMaxLength(80);
    // Other characters are dropped as they are typed.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9_.\\-]{0,80}")), edit));
    fieldColumn->addWidget(edit);
    fieldColumn->addSpacing(5);
    auto* hint = new QLabel(l10n.allowedCharacters());
    hint->setAlignment(Qt::AlignRight);
    fieldColumn->addWidget(hint);
    row->addLayout(fieldColumn, 1);
    row->addSpacing(5);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addSpacing(7);
    auto* create = new CustomFilledButton(l10n.create(), {});
    create->setObjectName(QStringLiteral("aliasCreateButton"));
    create->setFixedHeight(40);
    ModalBarrierDialog::markDefaultButton(create);
    buttonColumn->addWidget(create);
    buttonColumn->addStretch(1);
    row->addLayout(buttonColumn);

    auto* dialog = new CustomDialog(heading, body, {}, CustomDialogFrame::kDefaultContentSpacing, host());
    dialog->setObjectName(QStringLiteral("createAliasDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    // The dialog acts for the pane: it goes when the pane goes.
    if (m_pane)
        QObject::connect(m_pane, &QObject::destroyed, dialog, &QDialog::reject);
    create->setAction([this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_create_alias"));
        createAlias();
    });
    // Stored before the dialog opens, since createAlias reads the name from this field and closes
    // this dialog when it succeeds.
    m_aliasDialog = dialog;
    m_aliasEdit = edit;
    dialog->open();
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
}

// Checks the name against the known remotes, fills a copy of the alias provider with the selected
// folder and has the remote created. The dialog is closed only on success; after an error it stays
// open, so the user can change the name and try again.
QCoro::Task<void> ExplorerOperations::createAlias()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    if (!m_aliasEdit || !m_pane)
        co_return;
    const QString name = m_aliasEdit->text(); // exactly as typed
    for (const RemoteItem& remote : fetchRemoteListProvider().remoteItems())
        if (remote.currentRemoteName == name) {
            showMessageDialog(l10n.error(), l10n.createAsAliasFailedAlreadyExists());
            co_return;
        }
    std::optional<ProviderItem> provider;
    for (const ProviderItem& entry : RemoteController::instance().providers())
        if (entry.name == QLatin1String("alias")) {
            // The folder is written into this copy and not into the entry of the provider list.
            provider = ProviderItem::copy(entry);
            break;
        }
    if (!provider) {
        appLogDebug(
            QStringLiteral("Create alias - An error occurred: no alias backend in the provider list"));
        showMessageDialog(l10n.error(), l10n.createAsAliasFailedMsg());
        co_return;
    }
    // The folder selected now, at the click on Create, is the one used, not the one selected when
    // the dialog opened. With no folder the value is left empty.
    const FileItemPtr folder = m_pane->selectedFolder();
    for (Option& option : provider->options)
        if (option.name == QLatin1String("remote")) {
            option.controller.text = folder ? aliasRemoteValue(*folder) : QString();
            option.isChanged = true;
            break;
        }
    // A local copy, because "this" may be gone after the co_await. Until the pane has been tested
    // below, only locals and global services are used.
    QPointer<ExplorerView> pane = m_pane;
    const RemoteSaveResult created =
        co_await RemoteController::instance().createRemoteWithReason(name, *provider);
    // Logged for every finished attempt, whether the remote was saved or not and even if the pane
    // has gone.
    QJsonObject parameters;
    parameters.insert(QStringLiteral("remote"), provider->name);
    UsageDataCollector::instance().logEvent(QStringLiteral("explorer_view_create_alias"), parameters);
    if (!pane)
        co_return; // the pane and its commands are gone
    if (!created.saved) {
        // The engine may have a remote of that name that the program's list does not show yet.
        showMessageDialog(l10n.error(), created.nameTaken ? l10n.createAsAliasFailedAlreadyExists()
                                                          : l10n.createAsAliasFailedMsg());
        co_return;
    }
    // The new remote opens as a tab in the panel of this pane; when there is no such panel the
    // alias is still created and just no tab appears.
    if (ExplorerPanelTabs* panel = explorerPanelTabsAt(pane->tabBarViewIndex()))
        panel->addTab(name);
    if (m_aliasDialog)
        m_aliasDialog->accept();
}

CustomDialog* ExplorerOperations::showMessageDialog(const QString& title, const QString& text)
{
    return messageDialog(host(), title, text);
}

// Without a host function, or when it gives null, the questions open without a parent window and
// the checks for a lost window do not apply. An empty result tells the caller to write nothing.
QCoro::Task<QList<FileItemPtr>> ExplorerWriteQuestion::itemsToWrite(QList<FileItemPtr> items,
                                                                    FileItemPtr targetFolder)
{
    // An upload or a download copies: asked only when entries of the same names are there.
    co_return co_await ExplorerOperations::itemsToTransfer(m_host ? m_host() : nullptr, std::move(items),
                                                           std::move(targetFolder), true, false);
}
