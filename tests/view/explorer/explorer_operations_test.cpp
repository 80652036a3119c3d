/*
 * Checks what the explorer's commands do to real files: rename, delete, new folder, alias, drag
 * and drop, clipboard, upload, download and drops from the desktop. A few plain tests try the
 * deciding functions on hand-built items; the rest put panes into one window, act through menus,
 * dialogs, keys or drags, and then compare the disk, the rows, the log and the notices. Commands
 * run as jobs in the engine, so a result is waited for by its effect or by jobStatusProvider()
 * turning idle. Clipboard, key states, settings and log are shared by all panes, which is why
 * tests reset them before relying on them.
 */
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/job_group_info.h"
#include "controller/provider/copy_cut_paste_state_provider.h"
#include "controller/provider/drag_target_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/remote_controller.h"
#include "explorer_fixture.h"
#include "support/test_services.h"
#include "support/view/text_fit.h"
#include "util/alert_provider.h"
#include "view/components/custom_dialog.h"
#include "view/components/elided_label.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_operations.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/explorer/in_app_drag.h"
#include "view/explorer/item_display.h"
#include "view/key_handler.h"

#include "controller/provider/key_state_provider.h"
#include "view/explorer/explorer_panel_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <gmock/gmock.h>

namespace {

// Stores a picture for a person to look at, in a folder under the system's temporary directory. No
// test reads it back and the result of save() is ignored, so a picture that cannot be written
// fails nothing. A later run overwrites the file of the same name.
void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name));
}

// Builds an item without an engine. The name is what follows the last slash: "docs/a.txt" gives
// "a.txt", and the empty path of a root gives an empty name. The parent stays null unless given,
// which some of the functions tested below treat as a case of its own.
FileItemPtr item(const QString& remote, const QString& path, bool isDir, FileItemPtr parent = nullptr)
{
    auto out = std::make_shared<FileItem>();
    out->Remote = remote;
    out->Path = path;
    out->Name = path.section(QLatin1Char('/'), -1);
    out->IsDir = isDir;
    out->Parent = std::move(parent);
    return out;
}

// Gives the entries in menu order, so comparing with a full list checks order and absence as well
// as presence. A null menu gives an empty list, which then fails as a readable difference.
QStringList entries(QMenu* menu)
{
    QStringList out;
    if (!menu)
        return out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

} // namespace

// Runs a menu entry as a user's choice would. The menu is closed before the result is asserted, so
// a missing entry does not leave a popup open for the steps that follow. An ASSERT in here returns
// from this function alone: the calling test is marked as failed but goes on.
void trigger(QMenu* menu, const QString& text)
{
    ASSERT_TRUE(menu);
    bool found = false;
    for (QAction* action : menu->actions())
        if (action->text() == text) {
            action->trigger();
            found = true;
        }
    menu->close();
    ASSERT_TRUE(found) << text.toStdString();
}

TEST(ExplorerDropDecisions, CopyOrMoveTargetsNamesAndAliasValues)
{
    const FileItemPtr gdriveRoot = item("gdrive", "", true);
    const FileItemPtr docs = item("gdrive", "docs", true, gdriveRoot);
    const FileItemPtr file = item("gdrive", "docs/a.txt", false, docs);
    const FileItemPtr disk = item("C:/", "Users/me", true, item("C:/", "Users", true));
    // Same remote moves, another remote copies; Ctrl turns both round; a keyboard paste follows
    // the cut flag alone.
    const struct
    {
        FileItemPtr target;
        // The last field is the expected answer. Without keyPaste, docs on the file's own remote
        // means a move and the disk means a copy, and ctrl swaps the two. With keyPaste the answer
        // is simply "not cut": in the row with ctrl, cut and keyPaste all set the file is moved,
        // although Ctrl is down, as it has to be for Ctrl+V.
        bool ctrl, cut, keyPaste, copies;
    } cases[] = {
        {docs, false, false, false, false}, {docs, true, false, false, true},
        {disk, false, false, false, true},  {disk, true, false, false, false},
        {disk, true, true, true, false},    {disk, false, false, true, true},
        {docs, true, false, true, true},    {docs, false, true, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dropCopies(*file, *c.target, c.ctrl, c.cut, c.keyPaste), c.copies)
            << c.target->Path.toStdString() << c.ctrl << c.cut << c.keyPaste;
    // Dropping onto a file goes into its folder.
    EXPECT_EQ(dropTargetFolder(file), docs);
    EXPECT_EQ(dropTargetFolder(docs), docs);
    // A root has an empty name, so its remote's name stands in. The item without a parent below
    // shows that a missing parent alone does not make a folder a root: it is still called "docs".
    EXPECT_EQ(dropTargetName(*gdriveRoot), "gdrive");
    EXPECT_EQ(dropTargetName(*item("gdrive", "docs", true)), "docs"); // a tab's start folder
    EXPECT_EQ(dropTargetName(*docs), "docs");
    // Changes the shared item, so the check that follows sees the display name win over the real
    // one. The checks above had to run before this.
    docs->DisplayName = QStringLiteral("Documents");
    EXPECT_EQ(dropTargetName(*docs), "Documents");

    // Drives and the file system root already end in a slash, so the path is joined straight on:
    // "C:/" and "Users/me" give "C:/Users/me". A named remote takes a colon in between, also when
    // the path is empty.
    EXPECT_EQ(aliasRemoteValue(*disk), "C:/Users/me");
    EXPECT_EQ(aliasRemoteValue(*item("gdrive", "docs", true)), "gdrive:docs");
    EXPECT_EQ(aliasRemoteValue(*gdriveRoot), "gdrive:");
    EXPECT_EQ(aliasRemoteValue(*item("/", "home/ann", true)), "/home/ann");
}

TEST(ExplorerDropClashes, EntriesOfTheSameNameByKind)
{
    const FileItemPtr dst = item("work", "dst", true);
    const QList<FileItemPtr> entries{item("work", "dst/a.txt", false, dst),
                                     item("work", "dst/sub", true, dst), item("work", "dst/both", true, dst),
                                     item("work", "dst/f.txt", false, dst)};
    const FileItemPtr src = item("work", "src", true);
    // Six items, three clashes. a.txt meets a file, sub meets a folder, and both is a file that
    // meets a folder. new.txt meets nothing, dst/f.txt meets just itself, and A.TXT differs from
    // a.txt in case, which counts as another name on this remote.
    const QList<FileItemPtr> items{
        item("work", "src/a.txt", false, src), item("work", "src/sub", true, src),
        item("work", "src/both", false, src),  item("work", "src/new.txt", false, src),
        item("work", "dst/f.txt", false, dst), item("work", "src/A.TXT", false, src)};
    const QList<DropClash> clashes = findDropClashes(items, *dst, entries);
    ASSERT_EQ(clashes.size(), 3);
    EXPECT_EQ(clashes[0].item, items[0]);
    EXPECT_EQ(clashes[0].kind, DropClash::replacesFile);
    EXPECT_EQ(clashes[1].item, items[1]);
    EXPECT_EQ(clashes[1].kind, DropClash::mergesFolder);
    EXPECT_EQ(clashes[2].item, items[2]);
    EXPECT_EQ(clashes[2].kind, DropClash::otherKind);
    // A copy into its own folder meets only itself; names differing in case clash on a drive only.
    const FileItemPtr drive = item("D:/", "dst", true);
    // The same A.TXT now does clash, because the target is a drive. The remote of the target
    // decides, not that of the dropped item, which still belongs to "work".
    const QList<DropClash> onDrive =
        findDropClashes({items[5]}, *drive, {item("D:/", "dst/a.txt", false, drive)});
    ASSERT_EQ(onDrive.size(), 1);
    EXPECT_EQ(onDrive[0].kind, DropClash::replacesFile);
}

TEST(ExplorerRenameCheck, NamesThatAreRefused)
{
    const FileItemPtr folder = item("work", "docs", true);
    // The siblings include the item that is being renamed, so the check has to tell an item's own
    // name, which is "unchanged", from a name that another entry holds.
    const QList<FileItemPtr> siblings{item("work", "docs/Report.txt", false, folder),
                                      item("work", "docs/notes", true, folder)};
    const FileItemPtr report = siblings.first();
    const struct
    {
        const char* name;
        RenameCheck result;
    } cases[] = {
        {"Report.txt", RenameCheck::unchanged},
        {"notes", RenameCheck::nameExists},
        {"NOTES", RenameCheck::ok},
        {"a/b", RenameCheck::invalidName},
        {"a\\b", RenameCheck::invalidName},
        {".", RenameCheck::invalidName},
        {"..", RenameCheck::invalidName},
        {"report.txt", RenameCheck::ok},
        {"summary.txt", RenameCheck::ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkRename(*report, c.name, siblings), c.result) << c.name;
    // A name takes at most 255 bytes in UTF-8, whatever its number of characters.
    const struct
    {
        // The limit is counted in encoded bytes. The character used takes three bytes in UTF-8, so
        // 85 of them reach 255 exactly and one more goes over, while a plain "a" takes one byte.
        QString name;
        RenameCheck result;
    } lengths[] = {
        {QString(255, 'a'), RenameCheck::ok},
        {QString(256, 'a'), RenameCheck::nameTooLong},
        {QString(85, QChar(0x65E5)), RenameCheck::ok},          // 255 bytes
        {QString(86, QChar(0x65E5)), RenameCheck::nameTooLong}, // 258 bytes in 86 characters
    };
    for (const auto& c : lengths)
        EXPECT_EQ(checkRename(*report, c.name, siblings), c.result) << c.name.size();
    // A Windows drive ignores case: another entry's name in other letters is taken; the item's
    // own name in other letters is no clash.
    const FileItemPtr drive = item("D:/", "docs", true);
    const QList<FileItemPtr> onDrive{item("D:/", "docs/Report.txt", false, drive),
                                     item("D:/", "docs/notes", true, drive)};
    EXPECT_EQ(checkRename(*onDrive.first(), "NOTES", onDrive), RenameCheck::nameExists);
    EXPECT_EQ(checkRename(*onDrive.first(), "report.TXT", onDrive), RenameCheck::ok);
    // Whether case matters is read off the remote's name: the form of a drive letter says yes,
    // while the root "/" and a named remote say no.
    EXPECT_TRUE(ignoresNameCase("D:/"));
    EXPECT_FALSE(ignoresNameCase("/"));
    EXPECT_FALSE(ignoresNameCase("gdrive"));
}

TEST(ExplorerDesktopDrops, EachPathBecomesAnItemOfItsOwnDriveAndFolder)
{
    // A path that does not exist, so nothing about the item can come from the disk: remote, path
    // and name have to be taken from the text alone.
    QFileInfo missing(QStringLiteral("/nonexistent/velloram/x"));
    const FileItemPtr e = ExplorerListView::desktopItem(QStringLiteral("E:\\a\\x.txt"), missing);
    // "E:\a\x.txt" is split into the remote "E:/" and the path "a/x.txt", with the backslashes
    // turned into slashes. The path serves as the ID too, whereas the parent made for it has no ID
    // and the size -1.
    EXPECT_EQ(e->Remote, "E:/");
    EXPECT_EQ(e->Path, "a/x.txt");
    EXPECT_EQ(e->ID, "a/x.txt");
    EXPECT_EQ(e->Name, "x.txt");
    ASSERT_TRUE(e->Parent);
    EXPECT_EQ(e->Parent->Remote, "E:/");
    EXPECT_EQ(e->Parent->Path, "a");
    EXPECT_TRUE(e->Parent->IsDir);
    EXPECT_EQ(e->Parent->Size, -1);
    EXPECT_FALSE(e->Parent->ID);
    const FileItemPtr d = ExplorerListView::desktopItem(QStringLiteral("D:\\b\\y.txt"), missing);
    EXPECT_EQ(d->Remote, "D:/");
    EXPECT_EQ(d->Path, "b/y.txt");
    const FileItemPtr atRoot = ExplorerListView::desktopItem(QStringLiteral("D:\\z.txt"), missing);
    // An entry directly on the drive keeps a leading slash in its path, unlike one in a folder,
    // and its parent is the drive itself with an empty path.
    EXPECT_EQ(atRoot->Path, "/z.txt");
    EXPECT_EQ(atRoot->Parent->Path, "");

    QTemporaryDir dir;
    QFile file(dir.filePath("f.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    const FileItemPtr local =
        ExplorerListView::desktopItem(dir.filePath("f.bin"), QFileInfo(dir.filePath("f.bin")));
    EXPECT_EQ(local->Remote, "/");
    // On a system without drive letters the remote is "/" and the path goes on without its leading
    // slash, so the two joined give the full path again.
    EXPECT_EQ(local->Path, dir.path().mid(1) + "/f.bin");
    EXPECT_EQ(local->Size, 5);
    EXPECT_FALSE(local->IsDir);
    // The time is the file's own, in local time and down to milliseconds; it is not converted to
    // UTC.
    EXPECT_EQ(local->ModTime.toString(),
              QFileInfo(dir.filePath("f.bin")).lastModified().toString("yyyy-MM-dd HH:mm:ss.zzz"));
    const FileItemPtr folder = ExplorerListView::desktopItem(dir.path(), QFileInfo(dir.path()));
    EXPECT_TRUE(folder->IsDir);
    // A dropped folder has size 0 and no time, unlike the parent folder made for a dropped file,
    // whose size is -1.
    EXPECT_EQ(folder->Size, 0);
    EXPECT_TRUE(folder->ModTime.toString().isEmpty());
}

namespace {

// The platform's pick dialogs, answering what the test says.
class ScriptedPicks : public FilePickDialogs
{
public:
    // Copies: a member handed to co_return would be moved out.
    QCoro::Task<QStringList> pickFiles(QString, QString) override
    {
        QStringList picked = files;
        co_return picked;
    }
    QCoro::Task<QString> pickFolder(QString) override
    {
        QString picked = folder;
        co_return picked;
    }
    // Read anew at each call, so a test may change it between two uploads while holding on to the
    // same object.
    QStringList files;
    QString folder;
};

// Adds a window for panes, dialogs and drags to the explorer fixture, together with helpers that
// find rows, points and dialogs in it. It also keeps a record of the folders that finished jobs
// report as changed. Questions about writing are shown in this window, so the dialog helpers
// search among its children.
class ExplorerOperationsTest : public ExplorerFixture
{
protected:
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        // The clipboard state belongs to the program, not to a pane, so a copy left over by
        // another test would change which menu entries appear. It is cleared again at the end.
        copyCutPasteStateProvider().resetState();
        // The panes take the published folders away once they reloaded: every one seen is noted.
        QObject::connect(&jobStatusProvider(), &NotifierBase::changed, &recorder, [this] {
            // An entry reads like "Delete work:docs": the job's type, a blank, then remote and
            // path. The type is looked up while the record is there, and the set keeps one entry
            // however often the same record is seen.
            for (const JobStatusItem& record : jobStatusProvider().state())
                seen.insert(getJobGroupTypeName(jobGroupKey(record.jobId)) + " " + record.path);
        });
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("testWindow"));
        // The window is handed over through a function, so it is looked up when a question is
        // asked. The function captures this fixture, which is why TearDown() takes the question
        // object away again.
        FileOperation::setWriteQuestion(
            std::make_shared<ExplorerWriteQuestion>([this] { return window.get(); }));
        new QHBoxLayout(window.get());
        // Within the offscreen screen (800 x 600), where the pointer can find widgets.
        window->resize(798, 590);
    }
    void TearDown() override
    {
        // The order matters. Open dialogs are rejected first, so that commands waiting for an
        // answer can end; then running jobs get time to finish; after that the window goes, and
        // its panes with it. The short wait lets queued events run before the shared helpers are
        // unset.
        for (CustomDialog* dialog : window->findChildren<CustomDialog*>())
            dialog->reject();
        waitUntil([] { return jobStatusProvider().idle(); }, 15000);
        window.reset();
        QTest::qWait(10);
        FileOperation::setWriteQuestion(nullptr);
        FileOperation::setPickDialogs(nullptr);
        copyCutPasteStateProvider().resetState();
        ExplorerFixture::TearDown();
    }

    // Adds a pane with one root and returns it once it is laid out and its first listing is in.
    // The window owns the pane through its layout, so a test deletes one just to make room. remote
    // is used as name and label, path is the folder the root starts in, and local makes it a
    // folder of this computer.
    ExplorerView* addPane(const QString& remote, const QString& path, bool local = false)
    {
        RemoteItem root(remote, local ? QStringLiteral("local") : QStringLiteral("alias"), local,
                        std::nullopt, path);
        root.displayName = remote;
        auto* pane = new ExplorerView(ExplorerViewLayout::vertical, QList<RemoteItem>{root}, 0, 0, {});
        window->layout()->addWidget(pane);
        window->show();
        // Points for menus and drags are taken from the widgets' geometry, which is reliable once
        // the window is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(waitUntil([&] { return !pane->listView()->isLoading(); }));
        // The panes share the window: every one is placed anew before a test points into one
        // (a drag aims at a pane's own area).
        window->layout()->activate();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return pane;
    }
    // Finds a row by its name among the current rows. The -1 for an absent name is used by the
    // tests themselves: "< 0" means gone and ">= 0" means shown. A number should not be kept over
    // a reload, since rows may move.
    static int rowOf(ExplorerListView* list, const QString& name)
    {
        for (int i = 0; i < list->rows().size(); ++i)
            if (list->rows()[i]->Name == name)
                return i;
        return -1;
    }
    // The item now shown under a name, or null when there is none. A reload brings new item
    // objects, so tests ask again instead of keeping one.
    static FileItemPtr rowItem(ExplorerListView* list, const QString& name)
    {
        const int row = rowOf(list, name);
        return row < 0 ? nullptr : list->rows()[row];
    }
    // In screen coordinates, which is what menus and drags expect. The name has to be listed at
    // that moment, because the row number goes to the table unchecked.
    static QPoint rowCentre(ExplorerListView* list, const QString& name)
    {
        ExplorerTable* table = list->table();
        return table->viewport()->mapToGlobal(table->nameRect(rowOf(list, name)).center());
    }
    // A point ten pixels above the lower edge. It is empty as long as the rows do not reach that
    // far down, so the tests keep their folders small.
    static QPoint emptyArea(ExplorerListView* list)
    {
        QWidget* viewport = list->table()->viewport();
        return viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 10));
    }
    // Looks at visible dialogs only, because a dialog that has been answered may remain a child of
    // the window for a while. Null therefore means that no such dialog is open.
    CustomDialog* dialog(const char* name) const
    {
        for (CustomDialog* d : window->findChildren<CustomDialog*>(QLatin1String(name)))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Dialogs come up after the command has been started, some after a question to the engine, so
    // they are waited for up to five seconds.
    bool waitForDialog(const char* name) const
    {
        return waitUntil([&] { return dialog(name) != nullptr; }, 5000);
    }
    // Presses a button in an open dialog by object name. The dialog has to be open already, so
    // callers put waitForDialog() before it.
    void click(const char* dialogName, const char* button)
    {
        CustomDialog* d = dialog(dialogName);
        ASSERT_TRUE(d) << dialogName;
        auto* b = d->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_TRUE(b) << button;
        b->click();
    }
    // A key pressed in an open dialog, at whatever control has its focus.
    void press(const char* dialogName, Qt::Key key)
    {
        CustomDialog* d = dialog(dialogName);
        ASSERT_TRUE(d) << dialogName;
        // Keyboard focus is settled once the dialog's window is active. If the focus lies in some
        // other window, the key goes to the dialog itself, so its default button or its Escape
        // handling still gets it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == d ? focus : d, key);
    }
    // The published folders of finished jobs, each with its job's type in the jobs pane's records.
    QStringList published() const
    {
        // A set has no fixed order, so the list is sorted to make failure messages repeatable.
        QStringList out(seen.begin(), seen.end());
        out.sort();
        return out;
    }
    // Turns off just the plain question before a drop. A drop that would replace or merge
    // something is asked about all the same, as the tests on equal names show.
    void setConfirmDrops(bool on) { settingsControllerProvider().updateConfirmDragAndDrop(on); }
    // Ctrl with a letter, as the main window's key handler sees it.
    static void pressWithCtrl(QWidget* target, Qt::Key key)
    {
        // Ctrl is pressed and released as a key of its own as well as being given as a modifier,
        // so a handler that keeps track of the Ctrl key sees the whole sequence. The short wait
        // lets work that the key queued begin.
        QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(target, key, Qt::ControlModifier);
        QTest::keyRelease(target, Qt::Key_Control);
        QTest::qWait(20);
    }
    // Tells a widget that the pointer came or left without moving a real pointer. On leaving, the
    // attribute is cleared as well, so that underMouse() agrees with the event. Clipboard keys act
    // on the view under the pointer, so tests call this before pressing them.
    static void pointerInside(QWidget* widget, bool inside)
    {
        if (inside) {
            QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(widget, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(widget, &event);
            widget->setAttribute(Qt::WA_UnderMouse, false);
        }
        QTest::qWait(20);
    }
    // Creates the folders on the way and replaces an existing file completely. The file is closed
    // when the object goes out of scope, so the content is on disk when the function returns.
    void write(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(scratch.filePath(relative)).path());
        QFile file(scratch.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives an empty value for a file that is missing or cannot be opened. Tests use that to say
    // "gone" and "has this content" in one comparison.
    QByteArray md5(const QString& relative) const
    {
        QFile file(scratch.filePath(relative));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
    }
    // The texts of all labels in an open dialog, or an empty list when the dialog is not there, so
    // a check for a sentence then fails without a crash.
    QStringList labelsOf(const char* dialogName) const
    {
        QStringList out;
        if (CustomDialog* d = dialog(dialogName))
            for (QLabel* label : d->findChildren<QLabel*>())
                out << label->text();
        return out;
    }

    // Owns the panes added to its layout and is the parent under which dialogs are looked for.
    std::unique_ptr<QWidget> window;
    QObject recorder;
    // Grows over the whole test and is not emptied in between, so an entry proves that a folder
    // was reported at some time, not when.
    QSet<QString> seen;
};

} // namespace

TEST_F(ExplorerOperationsTest, ListMenusOfRowsTheEmptyAreaAndLocalFolders)
{
    make("a.txt");
    make("b.txt");
    make("docs/");
    ExplorerView* pane = addPane("work", "");
    ExplorerListView* list = pane->listView();
    // A closed menu may be deleted while it is still in this list; a QPointer then turns null
    // instead of dangling.
    QList<QPointer<QMenu>> shown;
    QObject::connect(list, &ExplorerListView::popupMenuShown, list, [&](QMenu* menu) { shown << menu; });

    QMenu* rowMenu = list->showPopupMenu(rowCentre(list, "a.txt"), rowItem(list, "a.txt"));
    EXPECT_EQ(entries(rowMenu),
              QStringList({"Download", "Upload", "Cut", "Copy", "Delete", "Rename", "New Folder", "Reload"}));
    saveShot(rowMenu, "list_row_menu.png");
    rowMenu->close();
    QMenu* areaMenu = list->showPopupMenu(emptyArea(list), nullptr);
    // A null item stands for the empty area. With nothing selected there is nothing to cut, copy,
    // delete or download.
    EXPECT_EQ(entries(areaMenu), QStringList({"Upload", "New Folder", "Reload"}));
    areaMenu->close();

    // Two selected rows: the area menu acts on them; a clicked row outside the selection too.
    list->onDataRowSingleTap(rowOf(list, "a.txt"));
    setCtrlKeyDown(true);
    list->onDataRowSingleTap(rowOf(list, "b.txt"));
    setCtrlKeyDown(false);
    ASSERT_EQ(list->selection().size(), 2);
    areaMenu = list->showPopupMenu(emptyArea(list), nullptr);
    EXPECT_EQ(entries(areaMenu), QStringList({"Download", "Upload", "Cut 2 item(s)", "Copy 2 item(s)",
                                              "Delete 2 item(s)", "New Folder", "Reload"}));
    areaMenu->close();
    // A selected row's menu acts on the whole selection: no rename of one of them.
    rowMenu = list->showPopupMenu(rowCentre(list, "b.txt"), rowItem(list, "b.txt"));
    EXPECT_EQ(entries(rowMenu), QStringList({"Download", "Upload", "Cut 2 item(s)", "Copy 2 item(s)",
                                             "Delete 2 item(s)", "New Folder", "Reload"}));
    rowMenu->close();
    areaMenu = list->showPopupMenu(emptyArea(list), nullptr);
    // Copy from the menu fills the clipboard with the selection; the next menus offer a paste.
    for (QAction* action : areaMenu->actions())
        if (action->text() == "Copy 2 item(s)")
            action->trigger();
    areaMenu->close();
    ASSERT_EQ(CutCopyPaste::instance().items().size(), 2);
    EXPECT_FALSE(CutCopyPaste::instance().isCutMode);
    rowMenu = list->showPopupMenu(rowCentre(list, "docs"), rowItem(list, "docs"));
    EXPECT_EQ(entries(rowMenu), QStringList({"Download", "Upload", "Cut 2 item(s)", "Copy 2 item(s)",
                                             "Paste 2 item(s)", "Delete 2 item(s)", "New Folder", "Reload"}));
    saveShot(rowMenu, "list_row_menu_with_paste.png");
    rowMenu->close();

    // The "." row of a remote root gets the empty-area menu only: nothing that deletes or renames it.
    list->model()->setSelection({});
    shown.clear();
    list->onSecondaryPress(rowCentre(list, "."));
    EXPECT_TRUE(list->rightClickPending());
    // Press and release arrive separately. The press starts the delay for the area menu, and the
    // release on a row ends that delay, so one right-click does not open two menus.
    list->onDataRowSecondaryTap(rowOf(list, "."), rowCentre(list, "."));
    EXPECT_FALSE(list->rightClickPending());
    ASSERT_EQ(shown.size(), 1);
    QMenu* dotMenu = shown.first();
    EXPECT_EQ(dotMenu->objectName(), "listAreaMenu");
    EXPECT_EQ(entries(dotMenu), QStringList({"Upload", "Paste 2 item(s)", "New Folder", "Reload"}));
    saveShot(dotMenu, "list_area_menu.png");
    dotMenu->close();

    // A secondary press on the header starts the delay too; a release on a row stops it.
    QTest::mousePress(list->table()->horizontalHeader()->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(list->rightClickPending());
    list->onDataRowSecondaryTap(rowOf(list, "a.txt"), rowCentre(list, "a.txt"));
    EXPECT_FALSE(list->rightClickPending());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last()->objectName(), "listRowMenu");
    shown.last()->close();
    // A press held on the empty area opens the area menu after the delay.
    shown.clear();
    list->onSecondaryPress(emptyArea(list));
    // Nothing may open at once; the menu belongs to the end of the delay, which has to pass within
    // two seconds.
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 2000));
    shown.first()->close();

    // A local folder: no download or upload; a row may be shown in the file manager.
    ExplorerView* localPane = addPane("/", scratch.path().mid(1), true);
    ExplorerListView* localList = localPane->listView();
    QMenu* localRow = localList->showPopupMenu(rowCentre(localList, "a.txt"), rowItem(localList, "a.txt"));
    EXPECT_EQ(entries(localRow), QStringList({"Cut", "Copy", "Paste 2 item(s)", "Delete", "Rename",
                                              "New Folder", "Open in Explorer", "Reload"}));
    localRow->close();
    CutCopyPaste::instance().clearItems();
    QMenu* localArea = localList->showPopupMenu(emptyArea(localList), nullptr);
    EXPECT_EQ(entries(localArea), QStringList({"New Folder", "Reload"}));
    localArea->close();

    // An engine on another machine: its local paths are not ours to upload, download or show.
    // 0.0.0.0 reaches this machine's engine without being a loopback name, as one elsewhere.
    auto external = std::make_shared<ConnectionInfo>(false, QStringLiteral("Other"),
                                                     engine->address().replace("127.0.0.1", "0.0.0.0"),
                                                     engine->options().user, engine->options().password);
    // The panes stay open while the connection changes. The menus are built anew at each call, so
    // the entries that need an engine on this computer are gone from the next one.
    runTask(connectionControllerProvider().selectConnection(external));
    EXPECT_FALSE(engineRunsHere());
    rowMenu = list->showPopupMenu(rowCentre(list, "a.txt"), rowItem(list, "a.txt"));
    EXPECT_EQ(entries(rowMenu), QStringList({"Cut", "Copy", "Delete", "Rename", "New Folder", "Reload"}));
    rowMenu->close();
    localRow = localList->showPopupMenu(rowCentre(localList, "a.txt"), rowItem(localList, "a.txt"));
    EXPECT_FALSE(entries(localRow).contains("Open in Explorer"));
    localRow->close();
}

TEST_F(ExplorerOperationsTest, NewFolderRenameAndDeleteThroughTheirDialogs)
{
    make("docs/a.txt");
    make("docs/b.txt");
    make("docs/c.txt");
    make("docs/keep.txt", 7);
    ExplorerView* pane = addPane("work", "docs");
    ExplorerListView* list = pane->listView();
    ExplorerFileCommands* commands = pane->commands();
    ASSERT_TRUE(commands);

    // New folder: the name is trimmed, Enter confirms; Cancel and blanks create nothing.
    commands->onCreateDirectory(list->currentFolder());
    ASSERT_TRUE(waitForDialog("createDirectoryDialog"));
    auto* field = dialog("createDirectoryDialog")->findChild<QLineEdit*>("folderNameField");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->placeholderText(), "Directory Name");
    saveShot(dialog("createDirectoryDialog")->panel(), "new_folder_dialog.png");
    QTest::keyClicks(field, "  reports  ");
    QTest::keyClick(field, Qt::Key_Return);
    // The eight letters without the blanks typed around them name the folder on disk, which proves
    // the trimming.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(scratch.filePath("docs/reports")).isDir(); }));
    commands->onCreateDirectory(list->currentFolder());
    ASSERT_TRUE(waitForDialog("createDirectoryDialog"));
    QTest::keyClicks(dialog("createDirectoryDialog")->findChild<QLineEdit*>("folderNameField"), "   ");
    click("createDirectoryDialog", "confirmButton");
    commands->onCreateDirectory(list->currentFolder());
    ASSERT_TRUE(waitForDialog("createDirectoryDialog"));
    QTest::keyClicks(dialog("createDirectoryDialog")->findChild<QLineEdit*>("folderNameField"), "never");
    press("createDirectoryDialog", Qt::Key_Escape);
    EXPECT_FALSE(dialog("createDirectoryDialog"));
    // The folder made from blanks and the cancelled one must not appear, and an absence can be
    // judged only when no job is left running. Then "reports" has to be the single folder.
    ASSERT_TRUE(waitUntil([&] { return jobStatusProvider().idle(); }));
    ASSERT_TRUE(waitUntil([&] { return rowOf(list, "reports") >= 0; }));
    EXPECT_EQ(QDir(scratch.filePath("docs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"reports"});

    // Rename onto an existing sibling: refused with a message, the sibling intact, the list out of
    // its loading state.
    commands->onRename(rowItem(list, "a.txt"));
    ASSERT_TRUE(waitForDialog("renameDialog"));
    field = dialog("renameDialog")->findChild<QLineEdit*>("folderNameField");
    EXPECT_TRUE(field->text().isEmpty()); // not the old name
    EXPECT_EQ(field->placeholderText(), "New Name");
    QTest::keyClicks(field, "keep.txt");
    saveShot(dialog("renameDialog")->panel(), "rename_dialog.png");
    click("renameDialog", "confirmButton");
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(dialog("messageDialog")->findChild<QLabel*>("messageText")->text(),
              "An item with this name already exists in this folder. Please enter a different name.");
    saveShot(dialog("messageDialog")->panel(), "rename_refused.png");
    press("messageDialog", Qt::Key_Return);
    EXPECT_FALSE(dialog("messageDialog"));
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }));
    // keep.txt was made with seven bytes and a.txt with the default size, so the size tells
    // whether the refused rename wrote over it.
    EXPECT_EQ(QFileInfo(scratch.filePath("docs/keep.txt")).size(), 7);
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("docs/a.txt")));
    // A name with a slash is refused; an unchanged name does nothing at all.
    commands->onRename(rowItem(list, "a.txt"));
    ASSERT_TRUE(waitForDialog("renameDialog"));
    QTest::keyClicks(dialog("renameDialog")->findChild<QLineEdit*>("folderNameField"), "x/y");
    click("renameDialog", "confirmButton");
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(dialog("messageDialog")->findChild<QLabel*>("messageText")->text(),
              R"(A name cannot be "." or ".." and cannot contain "/" or "\".)");
    click("messageDialog", "confirmButton");
    commands->onRename(rowItem(list, "a.txt"));
    ASSERT_TRUE(waitForDialog("renameDialog"));
    // Trimmed, this is the name the file already has. No job, no reload and no message may follow,
    // unlike a name that belongs to another entry.
    QTest::keyClicks(dialog("renameDialog")->findChild<QLineEdit*>("folderNameField"), " a.txt ");
    click("renameDialog", "confirmButton");
    QTest::qWait(50);
    EXPECT_FALSE(list->isLoading());
    EXPECT_FALSE(dialog("messageDialog"));
    // A real rename: the job is tracked and the list shows the new name when it ends.
    commands->onRename(rowItem(list, "a.txt"));
    ASSERT_TRUE(waitForDialog("renameDialog"));
    QTest::keyClicks(dialog("renameDialog")->findChild<QLineEdit*>("folderNameField"), "renamed.txt");
    QTest::keyClick(dialog("renameDialog")->findChild<QLineEdit*>("folderNameField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rowOf(list, "renamed.txt") >= 0 && !list->isLoading(); }));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("docs/a.txt")));

    // Delete: three items, the question in English; Cancel and a click outside delete nothing.
    const QList<FileItemPtr> three{rowItem(list, "renamed.txt"), rowItem(list, "b.txt"),
                                   rowItem(list, "c.txt")};
    commands->onDelete(three);
    ASSERT_TRUE(waitForDialog("deleteDialog"));
    CustomDialog* question = dialog("deleteDialog");
    EXPECT_EQ(question->findChild<QLabel*>("deleteText")->text(),
              "Are you sure you want to delete 3 item(s)?");
    QStringList labels;
    for (QLabel* label : question->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Delete 3 items."));
    saveShot(question->panel(), "delete_dialog.png");
    // Return keeps what would be deleted (Cancel is the default); so does Escape.
    press("deleteDialog", Qt::Key_Return);
    // Confirming is the default for a new folder, a rename and a drop, but not here: Return
    // answers a delete with Cancel.
    EXPECT_TRUE(waitUntil([&] { return !dialog("deleteDialog"); }));
    commands->onDelete(three);
    ASSERT_TRUE(waitForDialog("deleteDialog"));
    press("deleteDialog", Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !dialog("deleteDialog"); }));
    commands->onDelete(three);
    ASSERT_TRUE(waitForDialog("deleteDialog"));
    click("deleteDialog", "cancelButton");
    commands->onDelete(three);
    ASSERT_TRUE(waitForDialog("deleteDialog"));
    // The dialog widget covers more than its visible panel, and a point near its corner lies
    // outside that panel, where a click counts as Cancel.
    QTest::mouseClick(dialog("deleteDialog"), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(waitUntil([&] { return !dialog("deleteDialog"); }));
    QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("docs/b.txt")));
    // The "." row of a remote root and the root itself cannot be deleted: no question at all.
    commands->onDelete({pane->rootFolders().first()});
    // Built by hand with an empty path, which is that of the remote's root. Deleting it would take
    // everything on the remote.
    auto dot = std::make_shared<FileItem>();
    dot->Name = QStringLiteral(".");
    dot->IsDir = true;
    dot->Remote = QStringLiteral("work");
    commands->onDelete({dot});
    QTest::qWait(50);
    EXPECT_FALSE(dialog("deleteDialog"));
    commands->onDelete(three);
    ASSERT_TRUE(waitForDialog("deleteDialog"));
    click("deleteDialog", "confirmButton");
    ASSERT_TRUE(waitUntil([&] { return rowOf(list, "b.txt") < 0 && rowOf(list, "c.txt") < 0; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return jobStatusProvider().idle(); }));
    // The renamed file has gone as well, though the wait above looked at b.txt and c.txt alone.
    EXPECT_EQ(QDir(scratch.filePath("docs")).entryList(QDir::Files), QStringList{"keep.txt"});
    // Each action's job was in the jobs pane's records and reloaded the pane's folder.
    EXPECT_TRUE(published().contains("Delete work:docs")) << published().join(", ").toStdString();
    EXPECT_TRUE(published().contains("New Folder work:docs"));
    EXPECT_TRUE(published().contains("Rename work:docs"));
}

TEST_F(ExplorerOperationsTest, AFileCommandsLogLineFollowsItsJobsEndWithTheEnginesText)
{
    make("docs/sub/");
    ExplorerView* pane = addPane("work", "docs");
    ExplorerListView* list = pane->listView();
    ExplorerFileCommands* commands = pane->commands();
    // Log and notice are shared by the whole program, so both are emptied before lines are
    // counted.
    jobStateLogProvider().clear();
    globalAlertProvider().clearAlert();
    // Gives the log's lines for new folders as "event status details", newest first. Lines of
    // other job types are skipped, so the counts below refer to this command alone.
    const auto newFolderLines = [] {
        QStringList out;
        for (const JobStateLogItem& line : jobStateLogProvider().state())
            if (line.jobType == "New Folder")
                out << line.eventType + " " + operationStatusText(line.operationStatus) + " " + line.details;
        return out;
    };

    // A name of 300 characters is refused with the reason before anything is sent.
    commands->onCreateDirectory(list->currentFolder());
    ASSERT_TRUE(waitForDialog("createDirectoryDialog"));
    auto* field = dialog("createDirectoryDialog")->findChild<QLineEdit*>("folderNameField");
    field->setText(QString(300, 'n'));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(dialog("messageDialog")->findChild<QLabel*>("messageText")->text(),
              "This name is too long: a name can have at most 255 bytes (UTF-8).");
    saveShot(dialog("messageDialog")->panel(), "new_folder_name_too_long.png");
    click("messageDialog", "confirmButton");
    QTest::qWait(50);
    // An idle job list and an empty log together show that the name was refused before a request
    // was made.
    EXPECT_TRUE(jobStatusProvider().idle());
    EXPECT_TRUE(newFolderLines().isEmpty()) << newFolderLines().join("|").toStdString();

    // A folder that became a file after it was listed: the engine takes the request, and its job
    // fails. The log says so with the engine's words, and so does the notice; nothing says it
    // succeeded.
    const FileItemPtr sub = rowItem(list, "sub");
    ASSERT_TRUE(sub);
    ASSERT_TRUE(QDir(scratch.filePath("docs/sub")).removeRecursively());
    // Without a trailing slash, make() creates a file. The row still describes a folder, so the
    // command goes ahead and the failure comes from the engine's job.
    make("docs/sub");
    commands->onCreateDirectory(sub);
    ASSERT_TRUE(waitForDialog("createDirectoryDialog"));
    field = dialog("createDirectoryDialog")->findChild<QLineEdit*>("folderNameField");
    QTest::keyClicks(field, "inner");
    QTest::keyClick(field, Qt::Key_Return);
    // The line and the end of the job are waited for together, because a line is to come when the
    // job has ended and not when it was accepted.
    ASSERT_TRUE(waitUntil([&] { return newFolderLines().size() == 1 && jobStatusProvider().idle(); }, 15000))
        << newFolderLines().join("|").toStdString();
    const QString line = newFolderLines().first();
    EXPECT_TRUE(line.startsWith("ERROR OperationStatus.failed ")) << line.toStdString();
    EXPECT_TRUE(line.contains("not a directory")) << line.toStdString();
    const QString notice = globalAlertProvider().state().message;
    EXPECT_TRUE(notice.contains("New Folder")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("not a directory")) << notice.toStdString();

    // A folder that is made: one success line, once its job has ended.
    globalAlertProvider().clearAlert();
    commands->onCreateDirectory(list->currentFolder());
    ASSERT_TRUE(waitForDialog("createDirectoryDialog"));
    field = dialog("createDirectoryDialog")->findChild<QLineEdit*>("folderNameField");
    QTest::keyClicks(field, "made");
    QTest::keyClick(field, Qt::Key_Return);
    // Two lines now: the failure from before and the new one on top.
    ASSERT_TRUE(waitUntil([&] { return newFolderLines().size() == 2 && jobStatusProvider().idle(); }, 15000))
        << newFolderLines().join("|").toStdString();
    EXPECT_TRUE(newFolderLines().first().startsWith("INFO OperationStatus.success")) // newest first
        << newFolderLines().first().toStdString();
    EXPECT_TRUE(QFileInfo(scratch.filePath("docs/made")).isDir());
    // A success is written to the log without a notice; the old one was cleared above so that it
    // cannot be mistaken for a new one.
    EXPECT_FALSE(globalAlertProvider().state().visible);
}

TEST_F(ExplorerOperationsTest, DragsBetweenPanesAskAndCarryOut)
{
    make("src/f.txt");
    make("src/g.txt");
    make("src/sub/");
    make("dst/");
    make("mirror/");
    ExplorerView* left = addPane("work", "src");
    ExplorerView* right = addPane("work", "dst");
    ExplorerView* other = addPane("mirror", "");
    ExplorerListView* from = left->listView();
    ExplorerListView* to = right->listView();
    setConfirmDrops(true);

    // Over a file row of its own list: the table area is asked next and refuses (same folder).
    InAppDrag* drag = InAppDrag::start({rowItem(from, "f.txt")}, rowItem(from, "f.txt"),
                                       from->currentFolder(), rowCentre(from, "f.txt"));
    drag->move(rowCentre(from, "g.txt"));
    // Red says that the drop is refused. There is no target either, so the picture beside the
    // pointer has no action text.
    EXPECT_EQ(from->borderColor(), QColor(0xFFF44336));
    EXPECT_FALSE(drag->feedback()->dragTarget());
    EXPECT_EQ(drag->feedback()->actionText(), "");
    saveShot(drag->feedback(), "drag_cannot_drop.png");
    // Over a sibling folder: green, "Move to".
    drag->move(rowCentre(from, "sub"));
    EXPECT_EQ(from->borderColor(), QColor(0xFF4CAF50));
    EXPECT_EQ(drag->feedback()->actionText(), "Move to");
    // Over another remote's pane: "Copy to".
    drag->move(emptyArea(other->listView()));
    // The colour belongs to the list under the pointer, so leaving a list has to reset its border.
    EXPECT_EQ(from->borderColor(), QColor(Qt::transparent));
    EXPECT_EQ(drag->feedback()->actionText(), "Copy to");
    // Onto the other pane of the same remote: the confirmation names the target and moves.
    drag->move(emptyArea(to));
    EXPECT_EQ(drag->feedback()->actionText(), "Move to");
    EXPECT_EQ(to->borderColor(), QColor(0xFF4CAF50));
    saveShot(drag->feedback(), "drag_move_to.png");
    saveShot(window.get(), "drag_between_panes.png");
    drag->finish(emptyArea(to));
    EXPECT_EQ(to->borderColor(), QColor(Qt::transparent));
    ASSERT_TRUE(waitForDialog("dropConfirmationDialog"));
    CustomDialog* confirm = dialog("dropConfirmationDialog");
    QStringList labels;
    for (QLabel* label : confirm->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Are you sure you want to move 1 item(s) to dst?"));
    auto* table = confirm->findChild<QTableWidget*>("dropItemsTable");
    ASSERT_TRUE(table);
    // Column 1 holds the name and column 3 the size of the dropped item.
    EXPECT_EQ(table->item(0, 1)->text(), "f.txt");
    EXPECT_EQ(table->item(0, 3)->text(), "1 B");
    auto* box = confirm->findChild<QCheckBox*>("confirmDragAndDropBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Confirm drag and drop");
    EXPECT_TRUE(box->isChecked());
    saveShot(confirm->panel(), "drop_confirmation.png");
    // Return confirms the drop (OK).
    press("dropConfirmationDialog", Qt::Key_Return);
    // A move has two visible ends: the row appears in the target and leaves the source, and both
    // lists must reload by themselves.
    ASSERT_TRUE(waitUntil([&] { return rowOf(to, "f.txt") >= 0 && rowOf(from, "f.txt") < 0; }, 15000));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("dst/f.txt")));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("src/f.txt")));

    // Unchecking the box and cancelling: the setting is off and nothing is copied; the next drop
    // (onto another remote: a copy) needs no question. The source list reloads after the move:
    // wait for it before picking the next row.
    ASSERT_TRUE(waitUntil([&] { return !from->isLoading() && rowOf(from, "g.txt") >= 0; }));
    drag = InAppDrag::start({rowItem(from, "g.txt")}, rowItem(from, "g.txt"), from->currentFolder(),
                            rowCentre(from, "g.txt"));
    drag->finish(emptyArea(other->listView()));
    ASSERT_TRUE(waitForDialog("dropConfirmationDialog"));
    confirm = dialog("dropConfirmationDialog");
    labels.clear();
    for (QLabel* label : confirm->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Are you sure you want to copy 1 item(s) to mirror?"));
    confirm->findChild<QCheckBox*>("confirmDragAndDropBox")->click();
    // The setting changes with the click on the box, before the dialog is answered, so it stays
    // changed although the drop is then cancelled.
    EXPECT_FALSE(settingsControllerProvider().state().confirmDragAndDrop);
    press("dropConfirmationDialog", Qt::Key_Escape);
    EXPECT_FALSE(dialog("dropConfirmationDialog"));
    QTest::qWait(50);
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("mirror/g.txt")));
    drag = InAppDrag::start({rowItem(from, "g.txt")}, rowItem(from, "g.txt"), from->currentFolder(),
                            rowCentre(from, "g.txt"));
    drag->finish(emptyArea(other->listView()));
    // With the question turned off and no file of that name in the target, the copy starts
    // directly.
    EXPECT_FALSE(dialog("dropConfirmationDialog"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(other->listView(), "g.txt") >= 0; }, 15000));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("src/g.txt")));
    ASSERT_TRUE(waitUntil([&] { return jobStatusProvider().idle(); }));
    // A move reports both folders, since both listings changed, whereas a copy reports its target.
    // The root of a remote is written with an empty path after the colon.
    EXPECT_TRUE(published().contains("Move work:dst"));
    EXPECT_TRUE(published().contains("Move work:src"));
    EXPECT_TRUE(published().contains("Copy mirror:"));
}

// The question before a drop lists the items under column titles that fit their columns or
// end in "…" with their first letters kept, whole in a tooltip, in every language (the French
// "Date de modification" is longer than its column).
TEST_F(ExplorerOperationsTest, TheDropQuestionsColumnTitlesFitOrEndInAnEllipsisInEveryLanguage)
{
    make("src/f.txt");
    make("dst/");
    ExplorerListView* from = addPane("work", "src")->listView();
    ExplorerListView* to = addPane("work", "dst")->listView();
    setConfirmDrops(true);
    // The drop is cancelled in every round, so the same file can be dragged again in the next
    // language.
    for (const QLocale& locale : interfaceLanguages()) {
        applyInterfaceLanguage(locale);
        const std::string language = locale.name().toStdString();
        InAppDrag* drag = InAppDrag::start({rowItem(from, "f.txt")}, rowItem(from, "f.txt"),
                                           from->currentFolder(), rowCentre(from, "f.txt"));
        drag->move(emptyArea(to));
        drag->finish(emptyArea(to));
        ASSERT_TRUE(waitForDialog("dropConfirmationDialog")) << language;
        CustomDialog* confirm = dialog("dropConfirmationDialog");
        // Both helpers return lists of offending texts, so one combined list has to be empty, and
        // a failure names the texts.
        EXPECT_THAT(cutTexts(confirm->panel()) + elidedWithoutTooltip(confirm->panel()), ::testing::IsEmpty())
            << language;
        auto* table = confirm->findChild<QTableWidget*>("dropItemsTable");
        ASSERT_TRUE(table);
        QHeaderView* header = table->horizontalHeader();
        for (int section = 1; section < header->count(); ++section) {
            const QString title = table->model()->headerData(section, Qt::Horizontal).toString();
            auto* eliding = qobject_cast<ElidingHeaderView*>(header);
            // A title shown in full needs no tooltip, so just the shortened ones are examined.
            if (!eliding || eliding->shownTitle(section) == title)
                continue;
            QHelpEvent help(
                QEvent::ToolTip,
                QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                       header->height() / 2),
                header->viewport()->mapToGlobal(QPoint(0, 0)));
            QCoreApplication::sendEvent(header->viewport(), &help);
            EXPECT_EQ(QToolTip::text(), title) << language;
            // Hidden before the next column, so that a tooltip left standing cannot pass for that
            // column's own.
            QToolTip::hideText();
        }
        saveShot(confirm->panel(), QStringLiteral("drop_confirmation_%1.png").arg(locale.name()));
        press("dropConfirmationDialog", Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return dialog("dropConfirmationDialog") == nullptr; })) << language;
    }
    // The interface language belongs to the application, so it is set back for the checks that
    // compare English texts.
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(ExplorerOperationsTest, ClipboardKeysOverListAndTree)
{
    make("docs/a.txt");
    make("docs/b.txt");
    make("docs/c.txt");
    make("docs/into/");
    ExplorerView* pane = addPane("work", "docs");
    ExplorerListView* list = pane->listView();
    setConfirmDrops(false);
    // Installed on the application, the handler sees keys sent to any widget here. It is a local
    // object and is taken out again when the test is done with it.
    MainKeyHandler keys([] {});
    qApp->installEventFilter(&keys);
    // Hides the fixture's press(), which sends a key to a dialog. From here on press() means Ctrl
    // with a letter.
    const auto press = &ExplorerOperationsTest::pressWithCtrl;
    const auto enter = &ExplorerOperationsTest::pointerInside;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        setCtrlKeyDown(true);
        list->onDataRowSingleTap(rowOf(list, name));
    }
    setCtrlKeyDown(false);
    ASSERT_EQ(list->selection().size(), 3);

    // Outside every list a copy key changes nothing here.
    enter(list, false);
    enter(pane->treeView(), false);
    press(window.get(), Qt::Key_C);
    EXPECT_FALSE(CutCopyPaste::instance().hasItems());
    // Starts the next step from a clean state, whatever the key press outside the views may have
    // noted.
    copyCutPasteStateProvider().resetState();

    enter(list, true);
    press(list->table(), Qt::Key_C);
    ASSERT_TRUE(waitUntil([] { return CutCopyPaste::instance().items().size() == 3; }));
    EXPECT_FALSE(CutCopyPaste::instance().isCutMode);
    EXPECT_TRUE(copyCutPasteStateProvider().state().isCopyWaiting);
    EXPECT_EQ(list->borderColor(), QColor(0xFF4CAF50));
    // A click on a folder row does not change what the clipboard holds; the paste goes into it.
    list->onDataRowSingleTap(rowOf(list, "into"));
    press(list->table(), Qt::Key_V);
    // The paste by keyboard empties the clipboard at once, even after a copy, while the copying
    // itself is still going on.
    EXPECT_FALSE(CutCopyPaste::instance().hasItems());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(scratch.filePath("docs/into/c.txt")); }, 15000));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("docs/a.txt"))); // copied, not moved

    // Cut over the list, then Esc: the clipboard is empty and a paste does nothing.
    list->onDataRowSingleTap(rowOf(list, "a.txt"));
    press(list->table(), Qt::Key_X);
    ASSERT_TRUE(waitUntil([] { return CutCopyPaste::instance().hasItems(); }));
    EXPECT_TRUE(CutCopyPaste::instance().isCutMode);
    QTest::keyClick(list->table(), Qt::Key_Escape);
    EXPECT_FALSE(CutCopyPaste::instance().hasItems());
    EXPECT_FALSE(copyCutPasteStateProvider().state().isCopyWaiting);

    // Over the tree: Ctrl+X takes the selected folder as cut; Ctrl+V over the list moves it.
    enter(list, false);
    enter(pane->treeView(), true);
    // In the tree the key takes the folder that is selected there, not the rows of the list, so
    // the list is first brought to that folder.
    pane->onFolderSelectedByTreeView(rowItem(list, "into"));
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading() && list->currentFolder()->Path == "docs/into"; }));
    press(pane->treeView(), Qt::Key_X);
    ASSERT_TRUE(waitUntil([] { return CutCopyPaste::instance().hasItems(); }));
    EXPECT_EQ(CutCopyPaste::instance().items().first()->Path, "docs/into");
    EXPECT_TRUE(CutCopyPaste::instance().isCutMode);
    enter(pane->treeView(), false);
    // The target has to be another folder than the one being cut, so the list goes back to the
    // root before the paste.
    pane->onFolderSelectedByTreeView(folder("work", ""));
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading() && list->currentFolder()->Path.isEmpty(); }));
    enter(list, true);
    press(list->table(), Qt::Key_V);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(scratch.filePath("into/c.txt")); }, 15000));
    // The new place is checked before the old one disappears, because a moved folder may be
    // removed from its source in a later step.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(scratch.filePath("docs/into")); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return rowOf(list, "into") >= 0; }, 15000));
    qApp->removeEventFilter(&keys);
}

TEST_F(ExplorerOperationsTest, EntriesOfTheSameNameAreReplacedOnlyOnTheUsersWord)
{
    // Every command that writes into a folder, onto a folder holding a different a.txt: asked, even
    // with drop questions turned off. b.txt, which is not there yet, goes unless the user cancels.
    setConfirmDrops(false);
    make("dl/");
    settingsControllerProvider().updateDefaultDownloadFolder(scratch.filePath("dl"));
    // Stands in for the file dialog: the upload command gets these two files without anybody
    // choosing them.
    auto picks = std::make_shared<ScriptedPicks>();
    picks->files = {scratch.filePath("up/a.txt"), scratch.filePath("up/b.txt")};
    FileOperation::setPickDialogs(picks);
    ExplorerView* left = addPane("work", "src");
    ExplorerView* right = addPane("work", "dst");
    ExplorerListView* from = left->listView();
    ExplorerListView* to = right->listView();
    MainKeyHandler keys([] {});
    qApp->installEventFilter(&keys);
    // New and old content differ in length and in letters, so the checksum tells without doubt
    // which one a folder holds.
    const QByteArray newBytes(100, 'n');
    const QByteArray oldBytes(20, 'o');
    const QByteArray newMd5 = QCryptographicHash::hash(newBytes, QCryptographicHash::Md5).toHex();
    const QByteArray oldMd5 = QCryptographicHash::hash(oldBytes, QCryptographicHash::Md5).toHex();
    // The selection is emptied first because a click with Ctrl adds or removes: b.txt, if still
    // selected, would otherwise be taken out.
    const auto selectBoth = [&] {
        from->model()->setSelection({});
        from->onDataRowSingleTap(rowOf(from, "a.txt"));
        setCtrlKeyDown(true);
        from->onDataRowSingleTap(rowOf(from, "b.txt"));
        setCtrlKeyDown(false);
    };
    const auto dragBoth = [&](bool ctrl) {
        selectBoth();
        InAppDrag* drag = InAppDrag::start(from->selection(), rowItem(from, "a.txt"), from->currentFolder(),
                                           rowCentre(from, "a.txt"));
        drag->move(emptyArea(to));
        // Ctrl is set after the last move, so the state at the moment of the drop is what decides
        // between copy and move.
        setCtrlKeyDown(ctrl);
        drag->finish(emptyArea(to));
        setCtrlKeyDown(false);
    };
    const struct
    {
        const char* command;
        // The folder whose a.txt is in danger; downloads write into another one than the rest.
        const char* written; // the folder written into
        // Whether the source is expected to lose what was written to the target.
        bool moves;
        // False for the double click, which fetches a single file; b.txt must then not arrive,
        // whatever the answer.
        bool withB; // the command takes b.txt along
        std::function<void()> run;
    } commands[] = {
        {"drag within the remote (move)", "dst", true, true, [&] { dragBoth(false); }},
        {"drag with Ctrl (copy)", "dst", false, true, [&] { dragBoth(true); }},
        {"Ctrl+C, Ctrl+V", "dst", false, true,
         [&] {
             selectBoth();
             pointerInside(from, true);
             pressWithCtrl(from->table(), Qt::Key_C);
             pointerInside(from, false);
             pointerInside(to, true);
             pressWithCtrl(to->table(), Qt::Key_V);
             pointerInside(to, false);
         }},
        {"Cut and Paste from the menus", "dst", true, true,
         [&] {
             selectBoth();
             trigger(from->showPopupMenu(rowCentre(from, "a.txt"), rowItem(from, "a.txt")), "Cut 2 item(s)");
             trigger(to->showPopupMenu(emptyArea(to), nullptr), "Paste 2 item(s)");
         }},
        {"Download from the menu", "dl", false, true,
         [&] {
             selectBoth();
             trigger(from->showPopupMenu(rowCentre(from, "a.txt"), rowItem(from, "a.txt")), "Download");
         }},
        {"Download by a double click", "dl", false, false,
         [&] {
             from->model()->setSelection({});
             from->onDataRowDoubleTap(rowOf(from, "a.txt"));
         }},
        {"Upload from the menu", "dst", false, true,
         [&] { trigger(to->showPopupMenu(emptyArea(to), nullptr), "Upload"); }},
    };
    const struct
    {
        // The button pressed, followed by what should happen to a.txt, which is in the way, and to
        // b.txt, which is not. byReturn marks the answer given with the Return key instead of the
        // button.
        const char* button;
        bool aGoes;
        bool bGoes;
        bool byReturn;
    } answers[] = {{"cancelButton", false, false, false},
                   {"skipButton", false, true, true},
                   {"replaceButton", true, true, false}};

    for (const auto& command : commands) {
        for (const auto& answer : answers) {
            const std::string trial = std::string(command.command) + " / " + answer.button;
            SCOPED_TRACE(trial);
            // Seven commands with three answers each make 21 trials on the same folders. A job
            // left over from the trial before could still move files while they are being set up.
            ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 15000));
            CutCopyPaste::instance().clearItems();
            for (const char* gone : {"dst/b.txt", "dl/b.txt"})
                QFile::remove(scratch.filePath(gone));
            // A move in the trial before may have taken the sources away, so all of them are
            // written afresh, along with the old content in both target folders.
            write("src/a.txt", newBytes);
            write("src/b.txt", "b");
            write("up/a.txt", newBytes);
            write("up/b.txt", "b");
            write("dst/a.txt", oldBytes);
            write("dl/a.txt", oldBytes);
            const QString written = QString::fromLatin1(command.written) + "/";
            // The upload reads from a folder of its own; every other command takes the rows of the
            // source pane.
            const QString source = QString(command.command).startsWith("Upload") ? "up/" : "src/";
            from->reload();
            to->reload();
            // The rows have to match the disk before the command runs: the source must offer b.txt
            // again and the target must no longer list it.
            ASSERT_TRUE(waitUntil([&] {
                return !from->isLoading() && !to->isLoading() && rowOf(from, "b.txt") >= 0 &&
                       rowOf(to, "a.txt") >= 0 && rowOf(to, "b.txt") < 0;
            }));
            ASSERT_EQ(md5(written + "a.txt"), oldMd5);

            command.run();
            ASSERT_TRUE(waitForDialog("dropConfirmationDialog"));
            EXPECT_TRUE(
                labelsOf("dropConfirmationDialog").contains("a.txt: the file already there is replaced"))
                << labelsOf("dropConfirmationDialog").join("|").toStdString();
            EXPECT_EQ(md5(written + "a.txt"), oldMd5); // nothing before the answer
            // Return is the question's default: it skips what is in the way and never replaces.
            if (answer.byReturn)
                press("dropConfirmationDialog", Qt::Key_Return);
            else
                click("dropConfirmationDialog", answer.button);
            // The jobs start once the engine took them: waited for by what they leave behind.
            const bool bGoes = answer.bGoes && command.withB;
            const auto exists = [&](const QString& relative) {
                return QFileInfo::exists(scratch.filePath(relative));
            };
            // An expected change is waited for by its effect. For a move this includes the removal
            // at the source, which may come after the file has arrived.
            if (bGoes)
                ASSERT_TRUE(waitUntil(
                    [&] { return exists(written + "b.txt") && !(command.moves && exists(source + "b.txt")); },
                    15000));
            if (answer.aGoes)
                ASSERT_TRUE(waitUntil(
                    [&] {
                        return md5(written + "a.txt") == newMd5 &&
                               !(command.moves && exists(source + "a.txt"));
                    },
                    15000));
            // Changes that must not happen leave nothing to wait for, so a wrong job gets a moment
            // to start before the idle state is trusted.
            QTest::qWait(200);
            ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 15000));

            EXPECT_EQ(md5(written + "a.txt"), answer.aGoes ? newMd5 : oldMd5);
            EXPECT_EQ(QFileInfo::exists(scratch.filePath(written + "b.txt")), bGoes);
            // A move takes away what went; a copy, a download and an upload leave their sources.
            EXPECT_EQ(md5(source + "a.txt"), command.moves && answer.aGoes ? QByteArray() : newMd5);
            EXPECT_EQ(QFileInfo::exists(scratch.filePath(source + "b.txt")), !(command.moves && bGoes));
        }
    }
    qApp->removeEventFilter(&keys);

    // A folder onto a folder of its name says that the two merge; "replace" merges them.
    make("src/sub/x.txt");
    make("dst/sub/y.txt");
    from->reload();
    to->reload();
    ASSERT_TRUE(waitUntil([&] { return !from->isLoading() && !to->isLoading() && rowOf(from, "sub") >= 0; }));
    InAppDrag* drag = InAppDrag::start({rowItem(from, "sub")}, rowItem(from, "sub"), from->currentFolder(),
                                       rowCentre(from, "sub"));
    drag->move(emptyArea(to));
    drag->finish(emptyArea(to));
    ASSERT_TRUE(waitForDialog("dropConfirmationDialog"));
    EXPECT_TRUE(labelsOf("dropConfirmationDialog")
                    .contains("sub: a folder of this name is already there; the contents merge, and files of "
                              "the same name inside it are replaced"));
    saveShot(dialog("dropConfirmationDialog")->panel(), "drop_confirmation_clash.png");
    click("dropConfirmationDialog", "replaceButton");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(scratch.filePath("dst/sub/x.txt")); }, 15000));
    // Merging keeps what just the target had: y.txt stays beside the x.txt that came in.
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("dst/sub/y.txt")));
}

namespace {

// The engine's job states, except that a moved folder's job is seen finished two polls late.
QCoro::Task<API::JobStatusReply> folderMoveSeenLate(int jobId, std::shared_ptr<QHash<int, int>> held)
{
    // Asks the engine as usual and then holds back the word "finished" for a while. held counts
    // per job how often that was done: a new entry starts at 0, so the first two finished answers
    // (0 and 1) are hidden and the third passes. The count comes last in the condition, so jobs
    // other than the move of a folder named "sub" get no entry at all.
    API::JobStatusReply reply = co_await API::fetchJobStatus(jobId);
    const JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(jobId));
    if (reply.status.isFinished() && info && info->srcPath.endsWith("/sub") && (*held)[jobId]++ < 2)
        reply.status.finished = false;
    co_return reply;
}

} // namespace

TEST_F(ExplorerOperationsTest, AFolderMoveEndsWithoutAnErrorAndItsSourceReloadsAfterItsLastStep)
{
    auto held = std::make_shared<QHash<int, int>>();
    // Just the source of job states is replaced; all the other services keep their defaults. The
    // new services must be in place before panes are added, and the connection has to be selected
    // again for them.
    ServiceSeams seams = testservices::defaults();
    seams.jobStatusSource = [held](int jobId) { return folderMoveSeenLate(jobId, held); };
    testservices::fresh(seams);
    enginetest::select(connection);
    setConfirmDrops(false);
    make("src/F/a.txt");
    make("src/sub/x.txt");
    make("src/f.txt");
    make("dst/sub/y.txt");
    ExplorerView* left = addPane("work", "src");
    ExplorerView* right = addPane("work", "dst");
    ExplorerListView* from = left->listView();
    ExplorerListView* to = right->listView();
    const auto lines = [] {
        QStringList out;
        for (const JobStateLogItem& line : jobStateLogProvider().state())
            out << line.eventType + " " + line.jobType + " " + line.details;
        return out.join("\n").toStdString();
    };
    // Adds up comparisons, each worth 0 or 1, to count the error lines.
    const auto errorLines = [] {
        int count = 0;
        for (const JobStateLogItem& line : jobStateLogProvider().state())
            count += line.eventType == "ERROR";
        return count;
    };
    jobStateLogProvider().clear();

    // A folder the engine moves whole: nothing is left for the program to remove, and that is
    // no error.
    trigger(from->showPopupMenu(rowCentre(from, "F"), rowItem(from, "F")), "Cut");
    trigger(to->showPopupMenu(emptyArea(to), nullptr), "Paste 1 item(s)");
    ASSERT_TRUE(waitUntil([&] { return rowOf(to, "F") >= 0 && rowOf(from, "F") < 0; }, 15000));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 15000));
    // An error from a late clean-up step would arrive after the jobs are idle, so it gets time to
    // show up before the lines are counted.
    QTest::qWait(200);
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("dst/F/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("src/F")));
    EXPECT_EQ(errorLines(), 0) << lines();
    EXPECT_NE(lines().find("INFO Move"), std::string::npos) << lines();

    // A folder merged into one of its name, together with a file; the folder's job ends last.
    // The source shows neither once the last step is done.
    jobStateLogProvider().clear();
    ASSERT_TRUE(waitUntil([&] { return !from->isLoading() && rowOf(from, "sub") >= 0; }));
    from->model()->setSelection({});
    from->onDataRowSingleTap(rowOf(from, "sub"));
    setCtrlKeyDown(true);
    from->onDataRowSingleTap(rowOf(from, "f.txt"));
    setCtrlKeyDown(false);
    trigger(from->showPopupMenu(rowCentre(from, "sub"), rowItem(from, "sub")), "Cut 2 item(s)");
    trigger(to->showPopupMenu(emptyArea(to), nullptr), "Paste 2 item(s)");
    ASSERT_TRUE(waitForDialog("dropConfirmationDialog"));
    click("dropConfirmationDialog", "replaceButton");
    // An entry in held proves that the delayed answer was really used. Without this wait, the idle
    // check below could pass before the folder's job was ever looked at.
    ASSERT_TRUE(waitUntil([&] { return !held->isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 15000));
    QTest::qWait(300);
    ASSERT_TRUE(waitUntil([&] { return !from->isLoading() && !to->isLoading(); }));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("dst/sub/x.txt")));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("dst/sub/y.txt")));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("dst/f.txt")));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("src/sub")));
    // The folder's job ends after the file's, so a source list that reloaded for the first one
    // alone would still show "sub".
    EXPECT_LT(rowOf(from, "sub"), 0);
    EXPECT_LT(rowOf(from, "f.txt"), 0);
    EXPECT_GE(rowOf(to, "sub"), 0);
    EXPECT_GE(rowOf(to, "f.txt"), 0);
    EXPECT_EQ(errorLines(), 0) << lines();
}

TEST_F(ExplorerOperationsTest, APasteOfACutEmptiesTheClipboardAndAGoneSourceIsNamed)
{
    make("docs/a.txt");
    make("docs/c.txt");
    make("docs/into/");
    ExplorerView* pane = addPane("work", "docs");
    ExplorerListView* list = pane->listView();

    // Cut from a row's menu, paste from a folder row's menu: moved, and no second paste is offered.
    trigger(list->showPopupMenu(rowCentre(list, "a.txt"), rowItem(list, "a.txt")), "Cut");
    // Marks the clipboard's content as a move; the paste that follows has to empty it, because the
    // items are no longer where they were cut.
    ASSERT_TRUE(CutCopyPaste::instance().isCutMode);
    trigger(list->showPopupMenu(rowCentre(list, "into"), rowItem(list, "into")), "Paste 1 item(s)");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(scratch.filePath("docs/into/a.txt")); }, 15000));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("docs/a.txt")));
    EXPECT_FALSE(CutCopyPaste::instance().hasItems());
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 15000));
    // The menu is opened again after the job's end, to see that a finished cut is not offered a
    // second time.
    QMenu* menu = list->showPopupMenu(emptyArea(list), nullptr);
    EXPECT_FALSE(entries(menu).contains("Paste 1 item(s)")) << entries(menu).join("|").toStdString();
    menu->close();

    // A copied file that is gone by the time of the paste is named, and nothing is sent.
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading() && rowOf(list, "c.txt") >= 0; }, 15000));
    trigger(list->showPopupMenu(rowCentre(list, "c.txt"), rowItem(list, "c.txt")), "Copy");
    // Removed behind the list's back: the row and the clipboard still know the file, so the paste
    // itself has to notice that it is gone.
    ASSERT_TRUE(QFile::remove(scratch.filePath("docs/c.txt")));
    trigger(list->showPopupMenu(rowCentre(list, "into"), rowItem(list, "into")), "Paste 1 item(s)");
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_TRUE(labelsOf("messageDialog")
                    .contains("These items are no longer where they were, so they were left out: c.txt"));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 15000));
    // No job for this folder was ever recorded. Looking for the file alone would not tell a
    // refused paste from one that was sent and failed.
    EXPECT_FALSE(published().contains("Copy work:docs/into"));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("docs/into/c.txt")));
}

TEST_F(ExplorerOperationsTest, APasteIntoItselfIsRefusedAndOneWhereTheItemsAreIsNamed)
{
    make("docs/a.txt");
    make("docs/sub/inner/x.txt");
    ExplorerView* left = addPane("work", "docs");
    ExplorerView* right = addPane("work", "docs/sub");
    ExplorerListView* from = left->listView();
    ExplorerListView* into = right->listView();
    jobStateLogProvider().clear();
    // Gives an empty text when no message is open, so a comparison fails cleanly.
    const auto messageText = [&] {
        CustomDialog* d = dialog("messageDialog");
        return d ? d->findChild<QLabel*>("messageText")->text() : QString();
    };
    // Waits until the dialog is really gone; otherwise the next waitForDialog() could find the old
    // one and accept its text.
    const auto closeMessage = [&] {
        click("messageDialog", "confirmButton");
        ASSERT_TRUE(waitUntil([&] { return !dialog("messageDialog"); }));
    };

    // A folder cut and pasted into its own subfolder, into itself, or dropped onto itself.
    const QString intoItself =
        "A folder cannot be copied or moved into itself or into a folder inside it, so nothing was sent: sub";
    trigger(from->showPopupMenu(rowCentre(from, "sub"), rowItem(from, "sub")), "Cut");
    trigger(into->showPopupMenu(rowCentre(into, "inner"), rowItem(into, "inner")), "Paste 1 item(s)");
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(messageText(), intoItself);
    closeMessage();
    EXPECT_TRUE(CutCopyPaste::instance().hasItems()); // nothing was moved: the cut stays
    trigger(into->showPopupMenu(emptyArea(into), nullptr), "Paste 1 item(s)");
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(messageText(), intoItself);
    closeMessage();
    left->commands()->onDrop({rowItem(from, "sub")}, rowItem(from, "sub"), true, false, false);
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(messageText(), intoItself);
    closeMessage();

    // A copy or a cut pasted into the folder it came from.
    trigger(from->showPopupMenu(rowCentre(from, "a.txt"), rowItem(from, "a.txt")), "Copy");
    trigger(from->showPopupMenu(emptyArea(from), nullptr), "Paste 1 item(s)");
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(messageText(), "These items are already in docs, so they were left out: a.txt");
    closeMessage();
    // A cut into the same folder gets the same words as a copy: the items are already there, which
    // is a different case from a folder pasted into itself.
    trigger(from->showPopupMenu(rowCentre(from, "sub"), rowItem(from, "sub")), "Cut");
    trigger(from->showPopupMenu(emptyArea(from), nullptr), "Paste 1 item(s)");
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(messageText(), "These items are already in docs, so they were left out: sub");
    closeMessage();

    // Nothing reached the engine, and everything is where it was.
    EXPECT_TRUE(jobStatusProvider().idle());
    EXPECT_TRUE(jobStateLogProvider().state().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("docs/sub/inner/x.txt")));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("docs/a.txt")));
    // The place the first paste aimed at has to be empty.
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("docs/sub/inner/sub")));
}

// The folder a paste goes into may be the copied folder itself under another name: an alias
// over a folder inside it, an alias over that alias, a local-type remote or the local disk.
// Such a paste is refused before anything is sent; one into another folder goes.
TEST_F(ExplorerOperationsTest, APasteIntoItselfUnderAnotherNameIsRefused)
{
    make("src/sub1/f.txt");
    make("src/sub1/deep/");
    make("mirror/");
    // Two aliases for one folder: "sub" goes through the "work" remote, "subdisk" through the path
    // on disk. Comparing remote names and paths would see no connection with "work:src/sub1" in
    // either case.
    engine->call(
        "config/create",
        {{"name", "sub"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", "work:src/sub1"}}}});
    engine->call("config/create", {{"name", "subdisk"},
                                   {"type", "alias"},
                                   {"parameters", QJsonObject{{"remote", scratch.filePath("src/sub1")}}}});
    setConfirmDrops(false);
    jobStateLogProvider().clear();
    ExplorerView* source = addPane("work", "src");
    ExplorerListView* from = source->listView();
    const QString intoItself = "A folder cannot be copied or moved into itself or into a folder inside it, "
                               "so nothing was sent: sub1";
    // Written without the leading slash, since the cases below put it after a remote whose root is
    // the root of the disk.
    const QString deep = scratch.filePath("src/sub1/deep").mid(1);
    const struct
    {
        // Remote, path and local describe the pane that is pasted into. With "subdisk" and an
        // empty path the target is the copied folder itself; in the other cases it is the folder
        // "deep" inside it.
        const char* remote;
        QString path;
        bool local;
        const char* command;
    } cases[] = {
        {"sub", "deep", false, "Copy"}, {"sub", "deep", false, "Cut"}, {"subdisk", "deep", false, "Copy"},
        {"subdisk", "", false, "Cut"},  {"disk", deep, false, "Copy"}, {"/", deep, true, "Copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.remote) + ":" + c.path.toStdString() + " " + c.command);
        ExplorerView* target = addPane(c.remote, c.path, c.local);
        ExplorerListView* into = target->listView();
        trigger(from->showPopupMenu(rowCentre(from, "sub1"), rowItem(from, "sub1")), c.command);
        trigger(into->showPopupMenu(emptyArea(into), nullptr), "Paste 1 item(s)");
        ASSERT_TRUE(waitForDialog("messageDialog"));
        EXPECT_EQ(dialog("messageDialog")->findChild<QLabel*>("messageText")->text(), intoItself);
        click("messageDialog", "confirmButton");
        ASSERT_TRUE(waitUntil([&] { return !dialog("messageDialog"); }));
        // The panes share one window. Removing the target after each case leaves the next one
        // enough room for its rows and its empty area.
        delete target;
    }
    // Nothing was sent, and nothing was written.
    EXPECT_TRUE(jobStateLogProvider().state().isEmpty());
    EXPECT_TRUE(jobStatusProvider().idle());
    EXPECT_EQ(QDir(scratch.filePath("src/sub1/deep")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    // The whole content is compared, so a stray entry of any name would show.
    EXPECT_EQ(QDir(scratch.filePath("src/sub1")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{"deep", "f.txt"}));

    // Into a folder elsewhere the same paste goes.
    ExplorerView* mirror = addPane("mirror", "");
    trigger(from->showPopupMenu(rowCentre(from, "sub1"), rowItem(from, "sub1")), "Copy");
    trigger(mirror->listView()->showPopupMenu(emptyArea(mirror->listView()), nullptr), "Paste 1 item(s)");
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(scratch.filePath("mirror/sub1/f.txt")); }, 15000));
    // The counterpart to the refusals: the check must not turn away a folder that merely lies on
    // the same disk.
    EXPECT_FALSE(dialog("messageDialog"));
}

TEST_F(ExplorerOperationsTest, ALocalTypeRemoteListsAndWritesTheFoldersItsPathRowNames)
{
    make("src/b.txt", 3);
    make("dst/there.txt");
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    ASSERT_TRUE(fetchRemoteListProvider().getRemoteItem("disk"));
    // Its "/" is the disk's root, not the engine's working folder.
    ExplorerView* root = addPane("disk", "");
    // Takes the first part of the absolute path: for "/tmp/abc" the text before the first slash is
    // part 0 and empty, so part 1 is "tmp".
    const QString top = scratch.path().section(QLatin1Char('/'), 1, 1);
    EXPECT_GE(rowOf(root->listView(), top), 0);
    // Two entries of the disk's top level. The engine's working folder would hardly have both.
    EXPECT_GE(rowOf(root->listView(), "usr"), 0);
    // A folder below it is the folder of that path.
    ExplorerView* disk = addPane("disk", scratch.path().mid(1) + "/dst");
    ExplorerListView* to = disk->listView();
    EXPECT_GE(rowOf(to, "there.txt"), 0);

    // A file pasted there is in that folder on disk.
    ExplorerView* work = addPane("work", "src");
    ExplorerListView* from = work->listView();
    setConfirmDrops(false);
    trigger(from->showPopupMenu(rowCentre(from, "b.txt"), rowItem(from, "b.txt")), "Copy");
    trigger(to->showPopupMenu(emptyArea(to), nullptr), "Paste 1 item(s)");
    // Looked up on disk under the scratch folder first, then in the list, so the row and the real
    // file are shown to be the same place.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(scratch.filePath("dst/b.txt")); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return !to->isLoading() && rowOf(to, "b.txt") >= 0; }, 15000));
    EXPECT_EQ(QFileInfo(scratch.filePath("dst/b.txt")).size(), 3);
}

TEST_F(ExplorerOperationsTest, DesktopDropsCopyIntoTheShownFolderOfTheSelectedTab)
{
    make("in/");
    QTemporaryDir desktop;
    QFile file(desktop.filePath("report.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("desk");
    file.close();
    setConfirmDrops(false);
    auto* panel = new ExplorerPanelView(false, 1);
    window->layout()->addWidget(panel);
    window->show();
    panel->addTab("mirror");
    // The tab added last becomes the selected one, so the first one stays hidden and serves as the
    // list that must refuse.
    panel->addTab("work");
    ASSERT_EQ(panel->selectedTabIndex(), 1);
    ExplorerListView* hidden = panel->paneAt(0)->listView();
    ExplorerListView* shown = panel->paneAt(1)->listView();
    ASSERT_TRUE(waitUntil([&] { return !shown->isLoading() && !hidden->isLoading(); }));
    EXPECT_FALSE(hidden->isTabSelected());
    EXPECT_TRUE(shown->isTabSelected());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(desktop.filePath("report.txt"))});
    const QPoint at(20, 20);
    // A tab that is not shown turns the desktop's drag away.
    QDragEnterEvent refused(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    // Drag events are sent straight to the hidden list, which no pointer could reach, because the
    // refusal has to come from the list itself.
    QApplication::sendEvent(hidden->table()->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(hidden->isDragOver());
    // The shown tab takes it (green) and answers a copy, also when the desktop offers a move, so
    // that the originals stay while the engine reads them.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(shown->table()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_EQ(shown->borderColor(), QColor(0xFF4CAF50));
    // The drop offers copy and move just as the entering drag did; the list must settle on copy
    // both times.
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(shown->table()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_FALSE(shown->isDragOver());
    ASSERT_TRUE(waitUntil([&] { return rowOf(shown, "report.txt") >= 0; }, 15000));
    EXPECT_TRUE(QFileInfo::exists(desktop.filePath("report.txt")));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("report.txt")));
    ASSERT_TRUE(waitUntil([&] { return jobStatusProvider().idle(); }));
    EXPECT_TRUE(published().contains("Copy work:"));

    // The same name dropped again with other bytes: asked, and "skip" keeps what is there.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("changed on the desktop");
    file.close();
    // Remembered before the second drop, to compare the file with itself after "skip".
    const QByteArray there = md5("report.txt");
    QDragEnterEvent enterAgain(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(shown->table()->viewport(), &enterAgain);
    QDropEvent again(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(shown->table()->viewport(), &again);
    ASSERT_TRUE(waitForDialog("dropConfirmationDialog"));
    EXPECT_TRUE(
        labelsOf("dropConfirmationDialog").contains("report.txt: the file already there is replaced"));
    click("dropConfirmationDialog", "skipButton");
    QTest::qWait(50);
    EXPECT_TRUE(jobStatusProvider().idle());
    EXPECT_EQ(md5("report.txt"), there);

    // Closing the tab before it keeps the list's idea of its own tab right.
    panel->removeTabByIndex(0);
    // The list was at index 1 and is now at index 0. An index remembered from before would make it
    // take itself for a hidden tab and refuse drops.
    ASSERT_EQ(panel->paneAt(0)->listView(), shown);
    EXPECT_TRUE(shown->isTabSelected());

    // From another machine's engine a desktop path means nothing: refused.
    // 0.0.0.0 reaches this machine's engine without being a loopback name, as one elsewhere.
    auto external = std::make_shared<ConnectionInfo>(false, QStringLiteral("Other"),
                                                     engine->address().replace("127.0.0.1", "0.0.0.0"),
                                                     engine->options().user, engine->options().password);
    runTask(connectionControllerProvider().selectConnection(external));
    QDragEnterEvent remote(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    // Changing the connection may leave the panel without a selected pane, in which case there is
    // nothing to ask.
    if (ExplorerView* pane = panel->selectedPane()) {
        QApplication::sendEvent(pane->listView()->table()->viewport(), &remote);
        EXPECT_FALSE(remote.isAccepted());
    }
}

TEST_F(ExplorerOperationsTest, AliasOfTheShownFolder)
{
    make("docs/");
    // The alias dialog's checks need the engine's providers and the list of existing remotes, so
    // both are fetched before the pane is added.
    runTask(RemoteController::instance().fetchProviders());
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    ExplorerView* pane = addPane("work", "docs");
    // The pane hands out its commands through a general interface; the alias functions belong to
    // the concrete class.
    auto* ops = dynamic_cast<ExplorerOperations*>(pane->commands());
    ASSERT_TRUE(ops);
    ops->onCreateAlias(QStringLiteral("work_docs"));
    ASSERT_TRUE(waitForDialog("createAliasDialog"));
    auto* field = dialog("createAliasDialog")->findChild<QLineEdit*>("aliasNameField");
    EXPECT_EQ(field->text(), "work_docs");
    // Blanks and slashes are dropped as typed; the 81st character is refused.
    field->clear();
    // "my alias/1" loses its blank and its slash and becomes "myalias1" with 8 characters. Of the
    // 80 letters typed next, 72 still fit.
    QTest::keyClicks(field, "my alias/1");
    EXPECT_EQ(field->text(), "myalias1");
    QTest::keyClicks(field, QString(80, 'x'));
    EXPECT_EQ(field->text().size(), 80);
    saveShot(dialog("createAliasDialog")->panel(), "create_alias_dialog.png");
    // A name the engine already has: the message, and the dialog stays.
    field->setText(QStringLiteral("mirror"));
    runTask(ops->createAlias());
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(dialog("messageDialog")->findChild<QLabel*>("messageText")->text(),
              "A remote with the same name already exists. Please enter a different remote name.");
    click("messageDialog", "confirmButton");
    EXPECT_TRUE(dialog("createAliasDialog"));
    // A name the engine has and the program's list not yet: the same message, nothing replaced.
    engine->call("config/create", {{"name", "outside"},
                                   {"type", "alias"},
                                   {"parameters", QJsonObject{{"remote", scratch.filePath("elsewhere")}}}});
    // Makes sure that the program's own list does not know the name yet, so the refusal below has
    // to come from asking the engine.
    ASSERT_FALSE(fetchRemoteListProvider().getRemoteItem("outside"));
    field->setText(QStringLiteral("outside"));
    QTest::mouseClick(dialog("createAliasDialog")->findChild<QWidget*>("aliasCreateButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForDialog("messageDialog"));
    EXPECT_EQ(dialog("messageDialog")->findChild<QLabel*>("messageText")->text(),
              "A remote with the same name already exists. Please enter a different remote name.");
    click("messageDialog", "confirmButton");
    EXPECT_TRUE(dialog("createAliasDialog"));
    // The existing remote must keep its target; creating one of the same name would have replaced
    // it.
    EXPECT_EQ(engine->call("config/get", {{"name", "outside"}}).value("remote").toString(),
              scratch.filePath("elsewhere"));
    field->setText(QStringLiteral("docsalias"));
    runTask(ops->createAlias());
    EXPECT_TRUE(waitUntil([&] { return !dialog("createAliasDialog"); }));
    const std::optional<RemoteItem> created = fetchRemoteListProvider().getRemoteItem("docsalias");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->type, "alias");
}

// Uploads into one folder that end in another order than they started: the folder lists again
// as each job ends, so a file whose job ends last shows too.
TEST_F(ExplorerOperationsTest, EveryUploadIntoAFolderShowsItsFileWhenItsJobEnds)
{
    make("up/big.bin", 600 * 1024);
    make("up/small.txt", 10);
    make("dst/");
    // Slows the engine to about 200 KiB per second, so the 600 KiB file takes around three seconds
    // and the small one can overtake it.
    engine->call("core/bwlimit", {{"rate", "200k"}});
    auto picks = std::make_shared<ScriptedPicks>();
    FileOperation::setPickDialogs(picks);
    ExplorerView* pane = addPane("work", "dst");
    ExplorerListView* list = pane->listView();
    // A row counts as shown when the list is not in the middle of a reload.
    const auto shows = [&](const QString& name) { return !list->isLoading() && rowOf(list, name) >= 0; };

    // The large file first, then, while it is sent, a small one that is there long before it.
    picks->files = {scratch.filePath("up/big.bin")};
    trigger(list->showPopupMenu(emptyArea(list), nullptr), "Upload");
    // The second upload starts once the first one's job is known, which fixes the order in which
    // the two begin.
    ASSERT_TRUE(waitUntil([] { return !jobStatusProvider().idle(); }, 10000));
    picks->files = {scratch.filePath("up/small.txt")};
    trigger(list->showPopupMenu(emptyArea(list), nullptr), "Upload");
    ASSERT_TRUE(waitUntil([&] { return shows("small.txt"); }, 20000));
    // A check on the test itself: if the large file were done already, the jobs would have ended
    // in their starting order and nothing would be proved.
    ASSERT_FALSE(jobStatusProvider().idle()) << "the large file's upload ended too soon";

    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 60000));
    ASSERT_EQ(QFileInfo(scratch.filePath("dst/big.bin")).size(), 600 * 1024);
    // Whole: an engine that writes under the final name showed it half written before.
    const auto wholeBig = [&] {
        // The name alone is not enough, since a list read during the transfer may show the file
        // with a part of its size.
        const FileItemPtr row = rowItem(list, "big.bin");
        return row && row->Size == 600 * 1024;
    };
    // The text is put together only when the check fails, and lists the rows with their sizes.
    EXPECT_TRUE(waitUntil([&] { return shows("small.txt") && wholeBig(); }, 15000)) << [&] {
        QStringList shown;
        for (const FileItemPtr& row : list->rows())
            shown << row->Name + " " + QString::number(row->Size);
        return shown.join(',').toStdString();
    }();
}

// An upload or a download whose rows the jobs view hides is still followed to its end: its
// line comes in the Log, and a failure, which has no row to show it, also comes as a notice
// with the engine's words.
TEST_F(ExplorerOperationsTest, HiddenUploadsAndDownloadsStillTellTheirEnd)
{
    // Hides the rows of both kinds of job. The settings stay like this for the whole test, the
    // successful upload at the end included.
    settingsControllerProvider().updateShowUploadJobs(false);
    settingsControllerProvider().updateShowDownloadJobs(false);
    // A remote the engine lists but cannot write to, and one whose file cannot be read back.
    make("ro/a/dst/");
    make("ro/b/");
    // A union of two folders that are both marked read-only: it can be listed, but a write finds
    // no place and is refused.
    engine->call("config/create",
                 {{"name", "readonly"},
                  {"type", "union"},
                  {"parameters", QJsonObject{{"upstreams", scratch.filePath("ro/a") + ":ro " +
                                                               scratch.filePath("ro/b") + ":ro"}}}});
    make("enc/broken.bin", 100); // not what the crypt remote writes
    // With file names left unencrypted, rclone's crypt adds ".bin" to them, so broken.bin on disk
    // is listed as "broken". Its content lacks the encrypted form, so reading it fails. The option
    // has the engine obscure the password, which is given in plain text.
    engine->call("config/create", {{"name", "sealed"},
                                   {"type", "crypt"},
                                   {"parameters", QJsonObject{{"remote", scratch.filePath("enc")},
                                                              {"filename_encryption", "off"},
                                                              {"directory_name_encryption", "false"},
                                                              {"password", "secret"}}},
                                   {"opt", QJsonObject{{"obscure", true}}}});
    make("up/u.txt", 10);
    make("dl/");
    settingsControllerProvider().updateDefaultDownloadFolder(scratch.filePath("dl"));
    auto picks = std::make_shared<ScriptedPicks>();
    picks->files = {scratch.filePath("up/u.txt")};
    FileOperation::setPickDialogs(picks);

    const struct
    {
        const char* type;
        const char* remote;
        const char* folder;
        const char* pickedRow; // the row the command is given; empty: the folder itself
        // A piece of the engine's own message, which has to appear both in the log line and in the
        // notice.
        const char* engineText;
    } cases[] = {
        {"Upload", "readonly", "dst", "", "permission denied"},
        {"Download", "sealed", "", "broken", "encrypted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        jobStateLogProvider().clear();
        globalAlertProvider().clearAlert();
        ExplorerView* pane = addPane(c.remote, c.folder);
        ExplorerListView* list = pane->listView();
        // An empty row name means that the command is given on the empty area, as an upload goes
        // into the shown folder; the download needs a selected row.
        if (QString(c.pickedRow).isEmpty()) {
            trigger(list->showPopupMenu(emptyArea(list), nullptr), c.type);
        } else {
            ASSERT_TRUE(waitUntil([&] { return rowOf(list, c.pickedRow) >= 0; }));
            list->onDataRowSingleTap(rowOf(list, c.pickedRow));
            trigger(list->showPopupMenu(rowCentre(list, c.pickedRow), rowItem(list, c.pickedRow)), c.type);
        }
        const auto lines = [&] {
            QStringList out;
            for (const JobStateLogItem& line : jobStateLogProvider().state())
                if (line.jobType == c.type)
                    out << line.eventType + " " + line.details;
            return out;
        };
        ASSERT_TRUE(waitUntil([&] { return !lines().isEmpty() && jobStatusProvider().idle(); }, 20000));
        // One line per job: following a hidden job must not report its end twice.
        EXPECT_EQ(lines().size(), 1) << lines().join("|").toStdString();
        EXPECT_TRUE(lines().first().startsWith("ERROR ")) << lines().first().toStdString();
        EXPECT_TRUE(lines().first().contains(c.engineText)) << lines().first().toStdString();
        ASSERT_TRUE(waitUntil([] { return globalAlertProvider().state().visible; }));
        const QString notice = globalAlertProvider().state().message;
        EXPECT_TRUE(notice.startsWith(QString(c.type) + ": ")) << notice.toStdString();
        EXPECT_TRUE(notice.contains(c.engineText)) << notice.toStdString();
        // Makes room for the next pane, and ends this list's part in what follows.
        delete pane;
    }

    // One that goes well has its line too, and no notice.
    jobStateLogProvider().clear();
    globalAlertProvider().clearAlert();
    // The download folder serves as the target here, since it is writable and nothing has been put
    // into it.
    ExplorerView* pane = addPane("work", "dl");
    trigger(pane->listView()->showPopupMenu(emptyArea(pane->listView()), nullptr), "Upload");
    ASSERT_TRUE(waitUntil(
        [] { return !jobStateLogProvider().state().isEmpty() && jobStatusProvider().idle(); }, 20000));
    EXPECT_EQ(jobStateLogProvider().state().first().eventType, "INFO");
    EXPECT_EQ(jobStateLogProvider().state().first().jobType, "Upload");
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath("dl/u.txt")));
    // The notice was cleared before the upload, so one that is visible now could only come from
    // this job.
    EXPECT_FALSE(globalAlertProvider().state().visible);
}
