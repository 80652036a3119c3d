#include "view/compare/sync_folder_compare_dlg.h"

#include "controller/provider/compare_transferitem_provider.h"
#include "controller/provider/key_state_provider.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "support/qt_printers.h"
#include "support/temp_preferences.h"
#include "util/preferences.h"
#include "util/theme_style.h"
#include "view/compare/compare_list_view.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Copies that end when the test says so.
class HeldBackend : public CompareCopyBackend
{
public:
    QCoro::Task<int> startCopy(const ViewRef*, FileItemPtr source, FileItemPtr) override
    {
        started << source->Name;
        co_return ++lastId;
    }
    QCoro::Task<Poll> jobStatus(int jobId) override
    {
        if (failed.contains(jobId))
            co_return Poll{Answer::finished, "boom"};
        co_return Poll{finished.contains(jobId) ? Answer::finished : Answer::running, {}};
    }
    QCoro::Task<bool> cancelJob(int jobId) override
    {
        stopped << jobId;
        co_return true;
    }
    QStringList started;
    QSet<int> finished, failed;
    QList<int> stopped;
    int lastId = 0;
};

using Tree = QHash<QString, QList<std::pair<QString, qint64>>>;

FolderComparator::Lister lister(Tree tree, QSet<QString> failing = {})
{
    return [tree, failing](FileItemPtr folder) -> QCoro::Task<FileListing> {
        const QString key = *folder->Remote + ':' + folder->Path;
        FileListing listing;
        listing.failed = failing.contains(key);
        for (const auto& [name, size] : tree.value(key)) {
            auto item = std::make_shared<FileItem>();
            item->Name = name;
            item->IsDir = size < 0;
            item->Size = size;
            item->Path = folder->Path.isEmpty() ? name : folder->Path + '/' + name;
            item->ID = item->Path;
            item->Remote = folder->Remote;
            item->ModTime = QStringLiteral("2024-03-05T14:07:09.123456789Z");
            listing.items << item;
        }
        co_return listing;
    };
}

// "docs" against "backup": base files, then "a" (2 changes), "b" (1 change of 50 bytes), "c".
Tree sampleTree()
{
    return {
        {"L:docs", {{"same.txt", 10}, {"only_left.txt", 3}, {"a", -1}, {"b", -1}, {"c", -1}}},
        {"R:backup", {{"same.txt", 10}, {"only_right.txt", 4}, {"a", -1}, {"b", -1}, {"c", -1}}},
        {"L:docs/a", {{"x.txt", 1}, {"y.txt", 2}}},
        {"R:backup/a", {{"x.txt", 5}}},
        {"L:docs/b", {{"big.bin", 50}}},
        {"L:docs/c", {{"eq.txt", 7}}},
        {"R:backup/c", {{"eq.txt", 7}}},
    };
}

struct Window
{
    explicit Window(Tree tree = sampleTree(), QSet<QString> failing = {})
        : backend(std::make_shared<HeldBackend>()), queue(backend, &stats, 20)
    {
        host.resize(1400, 900);
        host.show();
        CompareDialogSeams seams;
        seams.lister = lister(std::move(tree), std::move(failing));
        seams.sizeRequest = [](const QString&) {};
        seams.queue = &queue;
        seams.browse = [this](QWidget*, QString remote, QString path) -> QCoro::Task<FileItemPtr> {
            browsed << remote + ':' + path;
            co_return browseAnswer;
        };
        dialog = new SyncFolderCompareDlg("L", "docs", "R", "backup", &host, seams);
        QObject::connect(dialog, &SyncFolderCompareDlg::summaryShown, [this](CustomDialog* d) {
            summary = d;
            summaryText = d->findChild<QLabel*>("comparisonSummaryText")->text();
        });
        dialog->open();
        EXPECT_TRUE(waitUntil([&] { return !dialog->session().isComparing() && summary; }));
        summary->accept();
        QApplication::processEvents();
    }
    ~Window() { delete dialog; }

    CompareResult& result() { return dialog->session().result(); }
    CompareListView* list() { return dialog->list(); }
    QPoint rowPoint(int position)
    {
        return QPoint(300, position * CompareListView::kPitch + 12 - list()->offset());
    }
    void click(int position, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, rowPoint(position));
    }
    template <class T> T* child(const char* name) { return dialog->findChild<T*>(QString::fromLatin1(name)); }
    QList<int> selectedPositions()
    {
        QList<int> out;
        for (int row : result().selectedRows())
            out << result().positionOf(row);
        std::sort(out.begin(), out.end());
        return out;
    }

    TempPreferences prefs;
    QWidget host;
    std::shared_ptr<HeldBackend> backend;
    JobStatsByJobIdNotifier stats;
    TransferItemsNotifier queue;
    SyncFolderCompareDlg* dialog = nullptr;
    QPointer<CustomDialog> summary;
    QString summaryText;
    QStringList browsed;
    FileItemPtr browseAnswer;
};

void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(SyncFolderCompareDlg, PrefillsFromThePanels)
{
    TempPreferences prefs; // first: a new store comes with new services
    SyncItemsInfo& info = SyncItemsInfo::instance();
    info.setSyncInfo(0, "gdrive:", "Photos");
    info.setSyncInfo(1, "", "/home");
    QWidget host;
    host.resize(1400, 900);
    host.show();
    SyncFolderCompareDlg* dialog = SyncFolderCompareDlg::show(&host);
    EXPECT_EQ(dialog->session().leftRemote, "gdrive");
    EXPECT_EQ(dialog->session().rightRemote, ""); // the other panel shows no remote: not chosen
    EXPECT_EQ(dialog->session().leftPath, "Photos");
    EXPECT_EQ(dialog->session().rightPath, "/home");
    dialog->session().stopComparisonQuietly();
    delete dialog;
}

TEST(SyncFolderCompareDlg, ShowsRowsCountsAndScreenshots)
{
    Window w;
    EXPECT_EQ(w.result().rows().size(), 10u);
    EXPECT_EQ(w.child<QLabel>("compareTopStatus")->text(), "All data retrieved (10 / 10 compared)");
    EXPECT_EQ(w.summaryText,
              "Left Only: 3 files\nRight Only: 1 files\nDifferent Files: 1 files\nIdentical Files: 2 files");
    // The window as it looks, light and dark.
    const QString shots = qEnvironmentVariable("VELLORAM_SHOTS");
    if (!shots.isEmpty()) {
        w.dialog->grab().save(shots + "/compare_light.png");
        const AppTheme light = appThemeProvider().state();
        appThemeProvider().setState(createTheme(light.colors.primary.rgb(), Brightness::dark, QLocale()));
        QApplication::processEvents();
        w.dialog->grab().save(shots + "/compare_dark.png");
        appThemeProvider().setState(light);
    }
    EXPECT_EQ(CompareListView::timeText("2024-03-05T14:07:09.123456789Z"), "05/03/2024 14:07");
    EXPECT_EQ(CompareListView::timeText("2024-03-05T14:07:09+02:00"), "05/03/2024 12:07");
    EXPECT_EQ(CompareListView::timeText(""), "");
}

TEST(SyncFolderCompareDlg, CtrlShiftAndRubberBandSelection)
{
    Window w;
    w.click(1);
    w.click(3, Qt::ControlModifier);
    EXPECT_EQ(w.selectedPositions(), QList<int>({1, 3}));
    w.click(6, Qt::ShiftModifier);
    EXPECT_EQ(w.selectedPositions(), QList<int>({3, 4, 5, 6}));
    // The key handler's state counts as well.
    setCtrlKeyDown(true);
    w.click(4);
    setCtrlKeyDown(false);
    EXPECT_EQ(w.selectedPositions(), QList<int>({3, 5, 6}));
    EXPECT_EQ(w.child<QLabel>("compareSelectionSummary")->text(), "3 item(s) selected.");

    QWidget* viewport = w.list()->viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, w.rowPoint(2), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, w.rowPoint(2) + QPoint(30, 20), Qt::LeftButton);
    EXPECT_TRUE(w.list()->isDragging());
    sendMouse(viewport, QEvent::MouseMove, w.rowPoint(4) + QPoint(40, 0), Qt::LeftButton);
    const QString shots = qEnvironmentVariable("VELLORAM_SHOTS");
    if (!shots.isEmpty())
        w.dialog->grab().save(shots + "/compare_band.png");
    sendMouse(viewport, QEvent::MouseButtonRelease, w.rowPoint(4) + QPoint(40, 0), Qt::NoButton);
    EXPECT_FALSE(w.list()->isDragging());
    EXPECT_EQ(w.selectedPositions(), QList<int>({2, 3, 4}));
}

TEST(SyncFolderCompareDlg, DisplayTogglesHideRowsAndAreStored)
{
    Window w;
    w.click(1); // only_left.txt
    w.click(0, Qt::ControlModifier);
    w.child<QToolButton>("compareToggle2")->click(); // equal rows only
    EXPECT_TRUE(Preferences::store().value("isShowEqual").toBool());
    EXPECT_FALSE(Preferences::store().value("isShowCopyToRight").toBool());
    EXPECT_TRUE(Preferences::store().contains("isShowDelete"));
    // same.txt, the four headers and eq.txt; the hidden row left the selection.
    EXPECT_EQ(w.result().visibleCount(), 5);
    EXPECT_EQ(w.selectedPositions(), QList<int>({0}));
    for (const char* name : {"compareToggle0", "compareToggle1", "compareToggle3", "compareToggle4"})
        w.child<QToolButton>(name)->click();
    for (const char* key :
         {"isShowCopyToRight", "isShowCopyToLeft", "isShowEqual", "isShowNotEqual", "isShowError"})
        EXPECT_TRUE(Preferences::store().value(key).toBool()) << key;
}

TEST(SyncFolderCompareDlg, FindFolderJumpsAndNavigation)
{
    Window w;
    // Headers at positions 3 (a: 2 changes, 3 bytes), 6 (b: 1 change, 50 bytes), 8 (c).
    w.child<QToolButton>("compareFind3")->click(); // largest by count
    EXPECT_EQ(w.selectedPositions(), QList<int>({3}));
    w.child<QToolButton>("compareFind1")->click(); // next smaller
    EXPECT_EQ(w.selectedPositions(), QList<int>({6}));
    w.child<QToolButton>("compareSortSize")->click();
    EXPECT_EQ(w.selectedPositions(), QList<int>({6})); // the measure alone changes nothing
    w.child<QToolButton>("compareFind1")->click();
    EXPECT_EQ(w.selectedPositions(), QList<int>({3}));
    w.child<QToolButton>("compareLowerFolder")->click();
    EXPECT_EQ(w.selectedPositions(), QList<int>({6}));
    w.child<QToolButton>("compareLowerFolder")->click();
    EXPECT_EQ(w.selectedPositions(), QList<int>({8}));
    w.child<QToolButton>("compareUpperFolder")->click();
    EXPECT_EQ(w.selectedPositions(), QList<int>({6}));
}

TEST(SyncFolderCompareDlg, CopyRunsThroughTheQueueAndRowsTurnEqual)
{
    Window w;
    w.click(1);                      // only_left.txt (to right)
    w.click(2, Qt::ControlModifier); // only_right.txt (to left only)
    w.click(4, Qt::ControlModifier); // x.txt, different
    QPushButton* copyRight = w.child<QPushButton>("compareCopyRight");
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(copyRight, &enter);
    EXPECT_EQ(w.child<QLabel>("compareSelectionSummary")->text(), "Copy 2 items to right. (4 B)");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(copyRight, &leave);
    copyRight->click();
    EXPECT_EQ(w.dialog->transferState(), TransferState::start);
    EXPECT_EQ(w.backend->started, QStringList({"only_left.txt", "x.txt"}));
    EXPECT_FALSE(copyRight->isEnabled());
    // Taps do nothing while copies run.
    w.click(0);
    EXPECT_EQ(w.result().selectedCount(), 3);
    w.backend->finished = {1};
    w.backend->failed = {2};
    ASSERT_TRUE(waitUntil([&] { return w.dialog->transferState() == TransferState::finish; }));
    EXPECT_EQ(w.dialog->statusText(), "1/2, 1 errors.");
    EXPECT_EQ(w.result().rows()[1].type, FileComparisonType::equal);
    EXPECT_TRUE(w.result().rows()[4].hasError);
    EXPECT_EQ(w.result().selectedCount(), 0);
    EXPECT_TRUE(w.dialog->session().needsReload);
    // A tap after the finished copy returns the status line to the counts.
    w.click(0);
    EXPECT_EQ(w.dialog->transferState(), TransferState::none);
    EXPECT_TRUE(w.queue.state().items.isEmpty());
}

TEST(SyncFolderCompareDlg, CancelStopsTheCopiesAndMarksNoRow)
{
    Window w;
    w.click(1);
    w.click(4, Qt::ControlModifier);
    w.child<QPushButton>("compareCopyRight")->click();
    w.child<QPushButton>("compareCancelCopy")->click();
    CustomDialog* warning = w.dialog->findChild<CustomDialog*>("compareCancelWarning");
    ASSERT_NE(warning, nullptr);
    warning->findChild<QPushButton*>("compareProceed")->click();
    ASSERT_TRUE(waitUntil([&] { return w.dialog->transferState() == TransferState::finish; }));
    EXPECT_EQ(w.backend->stopped, QList<int>({1, 2}));
    EXPECT_EQ(w.dialog->statusText(), "0/2, 2 Cancel.");
    EXPECT_FALSE(w.result().rows()[1].hasError);
}

TEST(SyncFolderCompareDlg, FailedListingShowsAsAnError)
{
    Window w(sampleTree(), {"R:backup/a"});
    EXPECT_EQ(w.dialog->session().failedFolderCount(), 1);
    EXPECT_TRUE(w.child<QLabel>("compareTopStatus")->text().contains("Error: 1 Folder"));
    EXPECT_TRUE(w.summaryText.endsWith("\nError: 1 Folder")) << qPrintable(w.summaryText);
    EXPECT_TRUE(w.result().rows()[3].listError);
    // Its rows are no differences: selected, they copy nothing.
    w.click(4);
    w.child<QPushButton>("compareCopyRight")->click();
    EXPECT_EQ(w.dialog->transferState(), TransferState::none);
    EXPECT_TRUE(w.backend->started.isEmpty());
}

TEST(SyncFolderCompareDlg, BrowseReplacesASideOnlyWhenAFolderIsChosen)
{
    Window w;
    w.child<QToolButton>("compareRightBrowse")->click();
    EXPECT_EQ(w.browsed, QStringList({"R:backup"}));
    EXPECT_EQ(w.dialog->session().rightPath, "backup");
    w.browseAnswer = std::make_shared<FileItem>();
    w.browseAnswer->Remote = "other";
    w.browseAnswer->Path = "deep/folder";
    w.child<QToolButton>("compareRightBrowse")->click();
    EXPECT_EQ(w.dialog->session().rightRemote, "other");
    EXPECT_EQ(w.dialog->session().rightPath, "deep/folder");
    EXPECT_EQ(w.child<QLabel>("compareRightPath")->toolTip(), "other:deep/folder");
    // The rows stay those of the last comparison until Reload.
    EXPECT_EQ(w.result().rows().size(), 10u);
}
