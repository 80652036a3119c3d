#include "view/compare/sync_folder_compare_dlg.h"

#include "controller/connection_controller.h"
#include "controller/fetch_child_file_items.h"
#include "controller/provider/compare_transferitem_provider.h"
#include "controller/provider/key_state_provider.h"
#include "l10n/app_localizations.h"
#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/manual_clock.h"
#include "support/qt_printers.h"
#include "support/temp_preferences.h"
#include "support/view/pixel_contrast.h"
#include "support/view/text_fit.h"
#include "util/engine_capabilities.h"
#include "util/preferences.h"
#include "view/compare/compare_list_view.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>
#include <signal.h>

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
        if (!finished.contains(jobId))
            failed << jobId; // as the engine ends a stopped job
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
    // `programBrowse`: the path bar opens the program's own folder picker.
    explicit Window(Tree tree = sampleTree(), QSet<QString> failing = {}, bool programBrowse = false,
                    QSize hostSize = QSize(1400, 900))
        : backend(std::make_shared<HeldBackend>()), queue(backend, &stats, 20)
    {
        host.resize(hostSize);
        host.show();
        CompareDialogSeams seams;
        seams.lister = lister(std::move(tree), std::move(failing));
        seams.sizeRequest = [](const QString&) {};
        seams.queue = &queue;
        if (!programBrowse) {
            seams.browse = [this](QWidget*, QString remote, QString path) -> QCoro::Task<FileItemPtr> {
                browsed << remote + ':' + path;
                co_return browseAnswer;
            };
        }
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
              "Left Only: 3 files\nRight Only: 1 file\nDifferent Files: 1 file\nIdentical Files: 2 files");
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

// The footer and the summary count files and folders in the plural forms of the language.
TEST(SyncFolderCompareDlg, CountsReadInTheLanguagesPluralForms)
{
    struct Case
    {
        QLocale locale;
        const char* left;
        const char* right;
        const char* summary;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "3 folders, 6 files, 73 B",
         "3 folders, 4 files, 26 B",
         "Left Only: 3 files\nRight Only: 1 file\nDifferent Files: 1 file\nIdentical Files: 2 files"},
        {QLocale(QLocale::German, QLocale::Germany), "3 Ordner, 6 Dateien, 73 B", "3 Ordner, 4 Dateien, 26 B",
         "Nur links: 3 Dateien\nNur rechts: 1 Datei\nUnterschiedliche Dateien: 1 Datei\nIdentische Dateien: "
         "2 "
         "Dateien"},
        {QLocale(QLocale::French, QLocale::France), "3 dossiers, 6 fichiers, 73 B",
         "3 dossiers, 4 fichiers, 26 B",
         "Uniquement à gauche : 3 fichiers\nUniquement à droite : 1 fichier\nFichiers différents : 1 "
         "fichier\nFichiers identiques : 2 fichiers"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "3 carpetas, 6 archivos, 73 B",
         "3 carpetas, 4 archivos, 26 B",
         "Solo a la izquierda: 3 archivos\nSolo a la derecha: 1 archivo\nArchivos distintos: 1 "
         "archivo\nArchivos idénticos: 2 archivos"},
    };
    for (const Case& c : cases) {
        applyInterfaceLanguage(c.locale);
        Window w;
        const std::string language = c.locale.name().toStdString();
        EXPECT_EQ(w.child<QLabel>("compareLeftCounts")->text(), QString::fromUtf8(c.left)) << language;
        EXPECT_EQ(w.child<QLabel>("compareRightCounts")->text(), QString::fromUtf8(c.right)) << language;
        EXPECT_EQ(w.summaryText, QString::fromUtf8(c.summary)) << language;
    }
    // One folder that could not be read.
    applyInterfaceLanguage(QLocale(QLocale::French, QLocale::France));
    {
        Window w(sampleTree(), {"R:backup/a"});
        EXPECT_TRUE(w.summaryText.endsWith(QString::fromUtf8("\nErreur: 1 dossier")))
            << qPrintable(w.summaryText);
    }
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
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
    EXPECT_TRUE(w.child<QLabel>("compareTopStatus")->text().contains("Error: 1 folder"));
    EXPECT_TRUE(w.summaryText.endsWith("\nError: 1 folder")) << qPrintable(w.summaryText);
    EXPECT_TRUE(w.result().rows()[3].listError);
    // Its rows are no differences: selected, they copy nothing.
    w.click(4);
    w.child<QPushButton>("compareCopyRight")->click();
    EXPECT_EQ(w.dialog->transferState(), TransferState::none);
    EXPECT_TRUE(w.backend->started.isEmpty());
}

// A walk of many folders hands out a batch for every folder and every header: the window
// shows what arrived a few times a second, not once for each batch, and ends with every row.
TEST(SyncFolderCompareDlg, ALongWalkRedrawsTheWindowAFewTimesNotForEveryBatch)
{
    Tree tree;
    QList<std::pair<QString, qint64>> leftBase, rightBase;
    for (int f = 0; f < 300; ++f) {
        const QString name = QStringLiteral("f%1").arg(f, 3, 10, QLatin1Char('0'));
        leftBase.append({name, -1});
        rightBase.append({name, -1});
        tree["L:docs/" + name] = {{"same.txt", 1}, {"only_left.txt", 2}, {"differs.txt", 3}};
        tree["R:backup/" + name] = {{"same.txt", 1}, {"differs.txt", 4}};
    }
    tree["L:docs"] = leftBase;
    tree["R:backup"] = rightBase;
    TempPreferences prefs;
    QWidget host;
    host.resize(1400, 900);
    host.show();
    JobStatsByJobIdNotifier stats;
    TransferItemsNotifier queue(std::make_shared<HeldBackend>(), &stats, 20);
    CompareDialogSeams seams;
    seams.lister = lister(tree);
    seams.sizeRequest = [](const QString&) {};
    seams.queue = &queue;
    SyncFolderCompareDlg dialog("L", "docs", "R", "backup", &host, seams);
    QSignalSpy batches(&dialog.session(), &CompareSession::rowsAppended);
    QSignalSpy redraws(&dialog, &SyncFolderCompareDlg::rebuilt);
    QPointer<CustomDialog> summary;
    QObject::connect(&dialog, &SyncFolderCompareDlg::summaryShown, [&](CustomDialog* d) { summary = d; });
    dialog.open();
    ASSERT_TRUE(waitUntil([&] { return !dialog.session().isComparing() && summary; }, 20000));
    summary->accept();

    EXPECT_EQ(batches.count(), 600); // a header and a batch of files for each folder
    EXPECT_LT(redraws.count(), batches.count() / 10);
    EXPECT_EQ(dialog.session().result().rows().size(), 300u * 4);
    EXPECT_EQ(dialog.session().result().visibleCount(), 300 * 4);
    EXPECT_EQ(dialog.findChild<QLabel*>("compareTopStatus")->text(),
              "All data retrieved (1500 / 1500 compared)");
    EXPECT_EQ(dialog.list()->verticalScrollBar()->maximum(),
              std::max(0, 1200 * CompareListView::kPitch - dialog.list()->viewport()->height()));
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

TEST(SyncFolderCompareDlg, ThePathBarsFolderPickerStaysOpenOnAClickBesideIt)
{
    Window w(sampleTree(), {}, true);
    w.child<QToolButton>("compareLeftBrowse")->click();
    QPointer<CustomDialog> picker;
    ASSERT_TRUE(waitUntil([&] {
        for (CustomDialog* d : w.dialog->findChildren<CustomDialog*>("browseRemoteFolderDialog"))
            if (d->isVisible())
                picker = d;
        return !picker.isNull();
    }));
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(3, 3)); // on the barrier, beside the panel
    QApplication::processEvents();
    ASSERT_FALSE(picker.isNull());
    EXPECT_TRUE(picker->isVisible());
    picker->reject();
    EXPECT_EQ(w.dialog->session().leftPath, "docs");
}

// Over a window of 1280 x 800 no text of the window is cut in any language: the column titles,
// the find panel's label and its two choices show whole or end in "…" with their whole text in
// the tooltip.
TEST(SyncFolderCompareDlg, NoTextIsCutAt1280x800InAnyLanguage)
{
    for (const QLocale& locale : interfaceLanguages()) {
        applyInterfaceLanguage(locale);
        Window w(sampleTree(), {}, false, QSize(1280, 800));
        w.click(1); // a selection summary in the status line
        QTest::qWait(20);
        const std::string language = locale.name().toStdString();
        // The question mark of a remote without an icon is a picture, not a text.
        QStringList cut = cutTexts(w.dialog) + elidedWithoutTooltip(w.dialog);
        cut.removeIf([](const QString& entry) { return entry.contains(QLatin1String("<span")); });
        EXPECT_TRUE(cut.isEmpty()) << language << ":\n" << cut.join(QLatin1Char('\n')).toStdString();
        // The column header: name, size and date on either side.
        auto* header = w.dialog->findChild<CompareColumnHeader*>();
        ASSERT_TRUE(header);
        const AppLocalizations& l10n = AppLocalizations::current();
        QStringList titles;
        for (QLabel* title : header->findChildren<QLabel*>())
            titles << (title->toolTip().isEmpty() ? title->text() : title->toolTip());
        EXPECT_EQ(titles, QStringList({l10n.name(), l10n.size(), l10n.dateModified(), l10n.name(),
                                       l10n.size(), l10n.dateModified()}))
            << language;
        if (locale.language() == QLocale::French)
            w.dialog->grab().save(QDir::temp().filePath(QStringLiteral("compare_fr.png")));
    }
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST(SyncFolderCompareDlg, ToolbarTextsAreNotCut)
{
    Window w;
    QLabel* find = w.child<QLabel>("compareFindLabel");
    ASSERT_NE(find, nullptr);
    EXPECT_GE(find->width(), find->fontMetrics().horizontalAdvance(find->text()));
    // and the toolbar still holds everything up to its last button.
    QToolButton* last = w.child<QToolButton>("compareFind3");
    EXPECT_LE(last->geometry().right(), last->parentWidget()->width());
}

// Two different sizes that read alike show their bytes; other sizes read as usual.
TEST(CompareListView, SizesThatDifferButReadAlikeShowTheirBytes)
{
    auto file = [](qint64 size) { return CompactFileItem{"f", "f", "f", "", size, {}, false}; };
    CompactFileItem folder{"d", "d", "d", "", -1, {}, true};
    struct Case
    {
        std::optional<CompactFileItem> left, right;
        QString leftText, rightText;
    };
    const QList<Case> cases{
        {file(20480), file(20490), "20480 B", "20490 B"},
        {file(20480), file(30720), "20 KB", "30 KB"},
        {file(20480), file(20480), "20 KB", "20 KB"},
        {file(20480), std::nullopt, "20 KB", ""},
        {folder, file(20480), "-1", "20 KB"},
    };
    for (const Case& c : cases) {
        const CompareItem row(c.left, c.right);
        EXPECT_EQ(CompareListView::sizeText(row, true), c.leftText);
        EXPECT_EQ(CompareListView::sizeText(row, false), c.rightText);
    }
}

TEST(SyncFolderCompareDlg, CopiedEmptyFilesReadAsComplete)
{
    Window w(Tree{{"L:docs", {{"e1", 0}, {"e2", 0}}}});
    w.click(0);
    w.click(1, Qt::ShiftModifier);
    QTest::mouseClick(w.child<QPushButton>("compareCopyRight"), Qt::LeftButton);
    w.backend->finished = {1, 2};
    ASSERT_TRUE(waitUntil([&] { return w.dialog->transferState() == TransferState::finish; }));
    EXPECT_EQ(w.dialog->statusText(), "2/2 copied.");
    EXPECT_EQ(w.dialog->progressText(), "100%(0 B/0 B) Completed.");
}

// One press of Copy over a large selection queues every selected row at once.
TEST(SyncFolderCompareDlg, OneCopyPressQueuesALargeSelection)
{
    constexpr int kFiles = 27700;
    Tree tree;
    QList<std::pair<QString, qint64>>& files = tree["L:docs"];
    for (int i = 0; i < kFiles; ++i)
        files.append({QString("f%1").arg(i, 5, 10, QLatin1Char('0')), 10});
    Window w(tree);
    ASSERT_EQ(w.result().visibleCount(), kFiles);
    w.click(0);
    w.list()->verticalScrollBar()->setValue(w.list()->verticalScrollBar()->maximum());
    w.click(kFiles - 1, Qt::ShiftModifier);
    ASSERT_EQ(w.result().selectedCount(), kFiles);
    QSignalSpy published(&w.queue, &NotifierBase::changed);
    QTest::mouseClick(w.child<QPushButton>("compareCopyRight"), Qt::LeftButton);
    EXPECT_EQ(w.dialog->transferState(), TransferState::start);
    EXPECT_EQ(w.queue.state().totalCount, kFiles);
    EXPECT_EQ(w.backend->started.size(), TransferItemsNotifier::kMaxRunning);
    // The queue is told of the selection once, not once a row.
    EXPECT_LE(published.count(), 1 + 2 * TransferItemsNotifier::kMaxRunning);
}

// A backup folder that does not exist yet is an empty folder: every file is offered for
// copying, and the copy creates the folder.
namespace {

// The dialog's seams in front of a real engine: copies go through `queue`; sizes are not asked.
CompareDialogSeams engineSeams(TransferItemsNotifier* queue)
{
    CompareDialogSeams seams;
    seams.sizeRequest = [](const QString&) {};
    seams.queue = queue;
    return seams;
}

// Clicks the row at `position` of the compare list.
void clickRow(CompareListView* list, int position, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      QPoint(300, position * CompareListView::kPitch + 12 - list->offset()));
}

// Opens `dialog`, waits until its comparison has ended and closes the summary that follows.
void openAndCompare(SyncFolderCompareDlg& dialog)
{
    QPointer<CustomDialog> summary;
    QObject::connect(&dialog, &SyncFolderCompareDlg::summaryShown, [&](CustomDialog* d) { summary = d; });
    dialog.open();
    ASSERT_TRUE(waitUntil([&] { return !dialog.session().isComparing() && summary; }, 20000));
    summary->accept();
}

} // namespace

// Two local trees, each in one listing, give the window the rows, counts and top bar of a walk
// that lists every folder on its own: a nested tree with rows of every kind, folders on one
// side only at several depths, a name that is a file on one side and a folder on the other,
// and empty folders.
TEST(SyncFolderCompareDlgEngine, ANestedTreeShowsTheRowsOfAFolderByFolderWalk)
{
    TempPreferences prefs;
    EngineSession engine;
    ASSERT_TRUE(engine.ok());
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            const QString folder = QStringLiteral("a%1/b%2/").arg(a).arg(b);
            for (int f = 0; f < 8; ++f) {
                const QString name = folder + QStringLiteral("f%1.txt").arg(f);
                if (f != 1)
                    engine.writeFile("left/" + name, "same");
                if (f != 2)
                    engine.writeFile("right/" + name, f == 3 ? "other size" : "same");
            }
        }
        engine.writeFile(QStringLiteral("left/a%1/top.txt").arg(a), "t");
        engine.writeFile(QStringLiteral("right/a%1/top.txt").arg(a), "t");
    }
    engine.writeFile("left/a1/b1/only_left/deeper/x.txt", "x");
    engine.writeFile("right/a2/only_right/y.txt", "y");
    engine.writeFile("left/both", "file on the left");
    engine.writeFile("right/both/inner.txt", "folder on the right");
    QDir().mkpath(engine.path("left/a0/empty"));
    QDir().mkpath(engine.path("right/a0/empty"));

    const auto shown = [&](CompareDialogSeams seams, QString* status, CompareResult::Counters* counters) {
        JobStatsByJobIdNotifier stats;
        TransferItemsNotifier queue(std::make_shared<HeldBackend>(), &stats, 20);
        seams.queue = &queue;
        QWidget host;
        host.resize(1400, 900);
        host.show();
        SyncFolderCompareDlg dialog("/", engine.itemPath("left"), "/", engine.itemPath("right"), &host,
                                    seams);
        openAndCompare(dialog);
        QStringList rows;
        for (const CompareItem& row : dialog.session().result().rows()) {
            auto side = [](const std::optional<CompactFileItem>& e) {
                return e ? QStringList{e->Path,
                                       e->Name,
                                       e->ID,
                                       e->parentPath,
                                       QString::number(e->Size),
                                       e->IsDir ? "dir" : "file",
                                       e->ModTime.toString()}
                               .join('|')
                         : QStringLiteral("-");
            };
            rows << QString::number(int(row.type)) + (row.isDir ? " header " : " ") + side(row.leftItem) +
                        " / " + side(row.rightItem) + (row.listError ? " E" : "");
        }
        *status = dialog.findChild<QLabel*>("compareTopStatus")->text();
        *counters = dialog.session().result().counters();
        EXPECT_EQ(dialog.session().failedFolderCount(), 0);
        for (FileComparisonType type :
             {FileComparisonType::copyToRight, FileComparisonType::copyToLeft, FileComparisonType::equal,
              FileComparisonType::notEqual, FileComparisonType::none})
            EXPECT_GT(dialog.session().result().countOf(type), 0) << int(type);
        return rows;
    };
    QString treeStatus, folderStatus;
    CompareResult::Counters treeCounters, folderCounters;
    const qsizetype before = engine.received().requestsTo("/operations/list").size();
    const QStringList byTree = shown(engineSeams(nullptr), &treeStatus, &treeCounters);
    EXPECT_EQ(engine.received().requestsTo("/operations/list").size() - before, 2);
    CompareDialogSeams folderByFolder = engineSeams(nullptr);
    folderByFolder.lister = [](FileItemPtr folder) {
        return fetchChildFileItems(std::move(folder), false, false, true);
    };
    const QStringList byFolder = shown(folderByFolder, &folderStatus, &folderCounters);
    EXPECT_EQ(byTree, byFolder);
    EXPECT_EQ(byTree.size(), 96);
    EXPECT_EQ(treeCounters, folderCounters);
    EXPECT_EQ(treeStatus, folderStatus);
    EXPECT_TRUE(treeStatus.startsWith("All data retrieved")) << qPrintable(treeStatus);
}

TEST(SyncFolderCompareDlgEngine, AMissingDestinationIsAnEmptyFolderThatTheCopyCreates)
{
    TempPreferences prefs;
    EngineSession engine;
    ASSERT_TRUE(engine.ok());
    engine.writeFile("docs/a.txt", "aaaa");
    engine.writeFile("docs/sub/b.txt", "bb");
    JobStatsByJobIdNotifier stats;
    TransferItemsNotifier queue(std::make_shared<EngineCopyBackend>(), &stats);
    QWidget host;
    host.resize(1400, 900);
    host.show();
    SyncFolderCompareDlg dialog("/", engine.itemPath("docs"), "/", engine.itemPath("backup/new"), &host,
                                engineSeams(&queue));
    ASSERT_NO_FATAL_FAILURE(openAndCompare(dialog));

    const CompareResult& result = dialog.session().result();
    EXPECT_EQ(dialog.session().failedFolderCount(), 0);
    QStringList rows;
    for (const CompareItem& row : result.rows())
        rows << QString::number(int(row.type)) + (row.listError ? " E" : "");
    // a.txt to the right, the header of "sub", b.txt to the right.
    EXPECT_EQ(rows, QStringList({QString::number(int(FileComparisonType::copyToRight)),
                                 QString::number(int(FileComparisonType::none)),
                                 QString::number(int(FileComparisonType::copyToRight))}));

    CompareListView* list = dialog.list();
    auto click = [&](int position, Qt::KeyboardModifiers modifiers) { clickRow(list, position, modifiers); };
    click(0, {});
    click(2, Qt::ShiftModifier);
    QTest::mouseClick(dialog.findChild<QPushButton*>("compareCopyRight"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog.transferState() == TransferState::finish; }, 20000));
    EXPECT_EQ(dialog.statusText(), "2/2 copied.");
    EXPECT_EQ(engine.readFile("backup/new/a.txt"), "aaaa");
    EXPECT_EQ(engine.readFile("backup/new/sub/b.txt"), "bb");
}

// Cancel during a long copy: what the window tells at the end is what arrived. The copies are
// slowed by the engine's own bandwidth limit, so several are in flight at the cancel.
TEST(SyncFolderCompareDlgEngine, CancelDuringALongCopyCountsTheFilesThatArrived)
{
    constexpr int kFiles = 400;
    constexpr int kSize = 16 * 1024;
    TempPreferences prefs;
    EngineSession engine({}, {QStringLiteral("--bwlimit=256k")});
    ASSERT_TRUE(engine.ok());
    for (int i = 0; i < kFiles; ++i)
        engine.writeFile(QStringLiteral("docs/f%1.bin").arg(i, 3, 10, QLatin1Char('0')),
                         QByteArray(kSize, 'c'));
    QDir().mkpath(engine.path("backup"));
    JobStatsByJobIdNotifier stats;
    TransferItemsNotifier queue(std::make_shared<EngineCopyBackend>(), &stats);
    QWidget host;
    host.resize(1400, 900);
    host.show();
    SyncFolderCompareDlg dialog("/", engine.itemPath("docs"), "/", engine.itemPath("backup"), &host,
                                engineSeams(&queue));
    ASSERT_NO_FATAL_FAILURE(openAndCompare(dialog));
    ASSERT_EQ(dialog.session().result().rows().size(), size_t(kFiles));

    CompareListView* list = dialog.list();
    auto click = [&](int position, Qt::KeyboardModifiers modifiers) { clickRow(list, position, modifiers); };
    click(0, {});
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    click(kFiles - 1, Qt::ShiftModifier);
    ASSERT_EQ(dialog.session().result().selectedCount(), kFiles);
    QTest::mouseClick(dialog.findChild<QPushButton*>("compareCopyRight"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return queue.state().totalCompleteCount >= 20; }, 60000));

    QTest::mouseClick(dialog.findChild<QPushButton*>("compareCancelCopy"), Qt::LeftButton);
    CustomDialog* warning = dialog.findChild<CustomDialog*>("compareCancelWarning");
    ASSERT_NE(warning, nullptr);
    QTest::mouseClick(warning->findChild<QPushButton*>("compareProceed"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog.transferState() == TransferState::finish; }, 20000));

    const auto arrivedFiles = [&] {
        int n = 0;
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("backup/f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
            n += engine.exists(name) && engine.readFile(name).size() == kSize ? 1 : 0;
        }
        return n;
    };
    const auto expected = [&](int arrived) {
        return QStringLiteral("%1/%2, %3 Cancel.").arg(arrived).arg(kFiles).arg(kFiles - arrived);
    };
    // Whatever the engine still had in hand ends, and its end is read, also after the window's.
    EXPECT_TRUE(waitUntil([&] { return dialog.statusText() == expected(arrivedFiles()); }, 20000));
    const int arrived = arrivedFiles();
    ASSERT_GT(arrived, 0);
    ASSERT_LT(arrived, kFiles);
    EXPECT_EQ(dialog.statusText(), expected(arrived));
    int equalRows = 0;
    for (const CompareItem& row : dialog.session().result().rows())
        equalRows += row.type == FileComparisonType::equal ? 1 : 0;
    EXPECT_EQ(equalRows, arrived);
}

namespace {

// The engine's job states, read with a time-out of `timeoutMs` (short while the engine is
// stopped); each request left unanswered is counted.
QCoro::Task<API::JobStatusReply> countedStatus(int jobId, std::shared_ptr<QHash<int, int>> unanswered,
                                               std::shared_ptr<std::atomic<int>> timeoutMs)
{
    API::JobStatusReply reply = co_await API::fetchJobStatus(jobId, timeoutMs->load());
    if (reply.failed && !reply.jobNotFound)
        (*unanswered)[jobId] += 1;
    co_return reply;
}

} // namespace

// An engine stopped (SIGSTOP) for longer than the program waits for an answer, that then goes
// on: the copies it had in hand arrive, and the window counts and marks them as copied. Only the
// copy that the engine itself failed is an error, with the error mark on its row.
TEST(SyncFolderCompareDlgEngine, CopiesOfAnEngineStoppedForLongEndWithWhatArrived)
{
    constexpr int kFiles = 6;
    constexpr int kSize = 256 * 1024;
    TempPreferences prefs;
    EngineSession engine({}, {QStringLiteral("--bwlimit=512k")});
    ASSERT_TRUE(engine.ok());
    const auto name = [](int i) { return QStringLiteral("f%1.bin").arg(i); };
    for (int i = 0; i < kFiles; ++i)
        engine.writeFile("docs/" + name(i), QByteArray(kSize, char('a' + i)));
    engine.writeFile("docs/z.bin", "new");
    engine.writeFile("backup/z.bin", "older");
    JobStatsByJobIdNotifier stats;
    // The clock goes with the backend's reader: requests on their way keep both beyond the test.
    auto clock = std::make_shared<ManualClock>();
    auto unanswered = std::make_shared<QHash<int, int>>();
    auto timeoutMs = std::make_shared<std::atomic<int>>(300);
    TransferItemsNotifier queue(
        std::make_shared<EngineCopyBackend>(clock.get(),
                                            [unanswered, timeoutMs, clock](int jobId) {
                                                return countedStatus(jobId, unanswered, timeoutMs);
                                            }),
        &stats);
    QWidget host;
    host.resize(1400, 900);
    host.show();
    SyncFolderCompareDlg dialog("/", engine.itemPath("docs"), "/", engine.itemPath("backup"), &host,
                                engineSeams(&queue));
    ASSERT_NO_FATAL_FAILURE(openAndCompare(dialog));
    ASSERT_EQ(dialog.session().result().rows().size(), size_t(kFiles + 1));

    CompareListView* list = dialog.list();
    auto click = [&](int position, Qt::KeyboardModifiers modifiers) { clickRow(list, position, modifiers); };
    click(0, {});
    click(kFiles, Qt::ShiftModifier);
    ASSERT_EQ(dialog.session().result().selectedCount(), kFiles + 1);
    // Gone before its copy starts: the engine fails that copy.
    ASSERT_TRUE(QFile::remove(engine.path("docs/z.bin")));
    QTest::mouseClick(dialog.findChild<QPushButton*>("compareCopyRight"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return queue.runningCount() == TransferItemsNotifier::kMaxRunning; }));

    const pid_t pid = pid_t(engine.engine().pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const auto running = [&] {
        QList<int> ids;
        for (const TransferItem& item : queue.state().items)
            if (item.jobid > 0 && !item.isCompleted)
                ids << item.jobid;
        return ids;
    };
    const auto missedSince = [&](const QHash<int, int>& before, int count) {
        for (int jobId : running())
            if (unanswered->value(jobId) < before.value(jobId) + count)
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil([&] { return missedSince({}, 1); }, 15000));
    // Silent for 40 s: more than the program waits for an answer.
    const QHash<int, int> atSilence = *unanswered;
    clock->advance(std::chrono::seconds(40));
    ASSERT_TRUE(waitUntil([&] { return missedSince(atSilence, 2); }, 15000));
    EXPECT_EQ(queue.state().totalErrorCount, 0);
    EXPECT_EQ(queue.runningCount(), TransferItemsNotifier::kMaxRunning);

    // Woken on a busy machine, the engine may take longer than the short time-out to answer.
    *timeoutMs = API::kJobStatusTimeoutMs;
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(waitUntil([&] { return dialog.transferState() == TransferState::finish; }, 30000));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("%1/%2, 1 errors.").arg(kFiles).arg(kFiles + 1));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(engine.readFile("backup/" + name(i)), QByteArray(kSize, char('a' + i))) << i;
    EXPECT_EQ(engine.readFile("backup/z.bin"), "older");
    for (const CompareItem& row : dialog.session().result().rows()) {
        const QString file = row.leftItem ? row.leftItem->Name : row.rightItem->Name;
        SCOPED_TRACE(file.toStdString());
        if (file == "z.bin") {
            EXPECT_TRUE(row.hasError);
            EXPECT_EQ(CompareListView::centreImage(row), CompareImage::anyError);
        } else {
            EXPECT_FALSE(row.hasError);
            EXPECT_EQ(row.type, FileComparisonType::equal);
            EXPECT_EQ(CompareListView::centreImage(row), CompareImage::equal);
        }
    }
}

namespace {

// An engine that stops (SIGSTOP) right when a copy has ended, while the program's other requests
// to it stay unanswered and fill the six connections a manager opens to one server: the copy
// that the free slot starts next waits in the manager for a connection.
struct StoppingEngine
{
    pid_t pid = 0;
    bool stopped = false;
    int timeoutMs = API::kJobStatusTimeoutMs;
    std::vector<QCoro::Task<HttpResult>> unanswered;

    void stop()
    {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        stopped = true;
        timeoutMs = 300; // each status request of the silence waits out a short time-out
        for (int i = 0; i < 6; ++i) {
            ApiCall call;
            call.endpoint = QStringLiteral("core/stats");
            unanswered.push_back(API::send(call));
        }
    }
    void goOn()
    {
        if (stopped)
            ::kill(pid, SIGCONT);
        stopped = false;
        timeoutMs = API::kJobStatusTimeoutMs;
    }
    bool answeredAll() const
    {
        return std::all_of(unanswered.begin(), unanswered.end(), [](const auto& t) { return t.isReady(); });
    }
};

QByteArray md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

} // namespace

// Cancel while the engine is stopped: the window's wait ends within seconds; no copy request
// leaves the program after the cancel, so the engine that goes on starts none; each destination
// file is its old or its new version (an engine that writes in place finishes the copies over
// existing files); and the counts and rows end with what arrived, also when the engine tells
// the end of a copy after the cancel. While the engine is silent the copy view says so, and
// after the end it shows the end rather than a speed.
TEST(SyncFolderCompareDlgEngine, CancelDuringAnEngineStopSendsNothingMoreAndEndsWithWhatArrived)
{
    TempPreferences prefs;
    EngineSession engine({}, {QStringLiteral("--bwlimit=256k")});
    ASSERT_TRUE(engine.ok());
    const QString version = engine.engineCall("core/version", {}).value("version").toString();
    connectionControllerProvider().selectedConnection()->rcloneVersion = version;
    // The smallest copy, over an older file, ends first; two new files and a copy over an older
    // file run on; another copy over an older file starts next; a new file waits.
    QHash<QString, QByteArray> older, newer;
    const QList<std::pair<QString, int>> plan{{"a_chg.bin", 64},   {"b_chg.bin", 768}, {"b_new0.bin", 768},
                                              {"b_new1.bin", 768}, {"c_chg.bin", 64},  {"d_new.bin", 64}};
    for (int i = 0; i < plan.size(); ++i) {
        const auto& [name, kib] = plan[i];
        newer[name] = QByteArray(kib * 1024, char('a' + i));
        if (name.contains("chg")) {
            older[name] = QByteArray(1000 + i, char('A' + i));
            engine.writeFile("backup/" + name, older[name]);
        }
    }
    for (auto it = newer.begin(); it != newer.end(); ++it)
        engine.writeFile("docs/" + it.key(), it.value());
    const int files = int(newer.size());

    auto stopping = std::make_shared<StoppingEngine>();
    stopping->pid = pid_t(engine.engine().pid());
    // The clock goes with the backend's reader: requests on their way keep both beyond the test.
    auto clock = std::make_shared<ManualClock>();
    JobStatsByJobIdNotifier stats;
    auto backend = std::make_shared<EngineCopyBackend>(clock.get(), [stopping, clock](int jobId) {
        return API::fetchJobStatus(jobId, stopping->timeoutMs);
    });
    TransferItemsNotifier queue(backend, &stats);
    // Told before the queue fills the freed slot.
    QObject::connect(&queue, &NotifierBase::changed, [&] {
        if (!stopping->stopped && stopping->unanswered.empty() && queue.state().totalCompleteCount > 0)
            stopping->stop();
    });
    QWidget host;
    host.resize(1400, 900);
    host.show();
    SyncFolderCompareDlg dialog("/", engine.itemPath("docs"), "/", engine.itemPath("backup"), &host,
                                engineSeams(&queue));
    ASSERT_NO_FATAL_FAILURE(openAndCompare(dialog));
    ASSERT_EQ(dialog.session().result().rows().size(), size_t(files));
    const auto copyView = [&] {
        QStringList texts;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->isVisibleTo(&dialog))
                texts << label->text();
        return texts.join('\n');
    };
    const AppLocalizations& l10n = AppLocalizations::current();

    CompareListView* list = dialog.list();
    auto click = [&](int position, Qt::KeyboardModifiers modifiers) { clickRow(list, position, modifiers); };
    click(0, {});
    click(files - 1, Qt::ShiftModifier);
    QTest::mouseClick(dialog.findChild<QPushButton*>("compareCopyRight"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return stopping->stopped; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return queue.state().items[4].jobid == 0 && queue.runningCount() == 3; }));
    struct GoOn
    {
        std::shared_ptr<StoppingEngine> engine;
        ~GoOn() { engine->goOn(); }
    } goOn{stopping};

    // The silence shows as such, not as the last speed.
    EXPECT_TRUE(waitUntil([&] { return copyView().contains(l10n.compareEngineNotAnswering()); }, 15000))
        << copyView().toStdString();
    EXPECT_FALSE(copyView().contains(l10n.speed() + ": ")) << copyView().toStdString();
    int overOlder = 0; // copies in hand over older files
    for (const TransferItem& item : queue.state().items)
        overOlder += item.jobid > 0 && !item.isCompleted && older.contains(item.item.leftItem->Name) ? 1 : 0;
    ASSERT_EQ(overOlder, 1);
    EXPECT_EQ(engine.received().requestsTo("/operations/copyfile").size(), 4);

    QTest::mouseClick(dialog.findChild<QPushButton*>("compareCancelCopy"), Qt::LeftButton);
    CustomDialog* warning = dialog.findChild<CustomDialog*>("compareCancelWarning");
    ASSERT_NE(warning, nullptr);
    QTest::mouseClick(warning->findChild<QPushButton*>("compareProceed"), Qt::LeftButton);
    const qsizetype copiesSent = engine.received().requestsTo("/operations/copyfile").size();
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(waitUntil([&] { return dialog.transferState() == TransferState::finish; }, 10000));
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_TRUE(stopping->stopped);
    if (!engine::writesPartialFiles(version)) // the copies over older files finish, and it says so
        EXPECT_TRUE(dialog.statusText().contains(l10n.compareCopiesLetFinish(overOlder)))
            << dialog.statusText().toStdString();

    stopping->goOn();
    ASSERT_TRUE(waitUntil([&] { return stopping->answeredAll(); }, 20000));
    const auto arrived = [&] {
        int n = 0;
        for (auto it = newer.begin(); it != newer.end(); ++it)
            n += engine.exists("backup/" + it.key()) && engine.readFile("backup/" + it.key()) == it.value();
        return n;
    };
    const auto enginesJobsEnded = [&] {
        for (const QJsonValue id : engine.engineCall("job/list", {}).value("jobids").toArray())
            if (!engine.engineCall("job/status", {{"jobid", id.toInt()}}).value("finished").toBool())
                return false;
        return true;
    };
    const auto expectedStatus = [&] {
        return QStringLiteral("%1/%2, %3 Cancel.").arg(arrived()).arg(files).arg(files - arrived());
    };
    EXPECT_TRUE(
        waitUntil([&] { return enginesJobsEnded() && dialog.statusText() == expectedStatus(); }, 30000));
    EXPECT_EQ(dialog.statusText(), expectedStatus());
    EXPECT_EQ(engine.received().requestsTo("/operations/copyfile").size(), copiesSent);

    for (auto it = newer.begin(); it != newer.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QString path = "backup/" + it.key();
        if (older.contains(it.key())) {
            ASSERT_TRUE(engine.exists(path));
            const QByteArray sum = md5(engine.readFile(path));
            EXPECT_TRUE(sum == md5(older[it.key()]) || sum == md5(it.value()));
        } else if (engine.exists(path)) {
            EXPECT_EQ(md5(engine.readFile(path)), md5(it.value()));
        }
    }
    int equalRows = 0;
    for (const CompareItem& row : dialog.session().result().rows()) {
        const bool copied = engine.readFile("backup/" + row.leftItem->Name) == newer[row.leftItem->Name];
        EXPECT_EQ(row.type == FileComparisonType::equal, copied) << row.leftItem->Name.toStdString();
        equalRows += row.type == FileComparisonType::equal ? 1 : 0;
    }
    EXPECT_EQ(equalRows, arrived());
    // The end, not the last speed.
    EXPECT_FALSE(copyView().contains(l10n.speed() + ": ")) << copyView().toStdString();
    EXPECT_TRUE(copyView().contains(l10n.timeSpent() + ": ")) << copyView().toStdString();
}

// The mark between the two sides of a row ("=", "≠", the arrows) stands 3 : 1 against the row
// it is drawn on, in both themes.
TEST(CompareListView, RowMarksStandOutInBothThemes)
{
    Window w;
    const AppTheme light = appThemeProvider().state();
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        appThemeProvider().setState(createTheme(light.colors.primary.rgb(), brightness, QLocale()));
        QApplication::processEvents();
        CompareListView* list = w.list();
        const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QSet<int> kinds;
        for (int position = 0; position < w.result().visibleCount(); ++position) {
            const CompareItem& row = w.result().rows()[static_cast<size_t>(w.result().rowAt(position))];
            if ((row.leftItem && row.leftItem->IsDir) || (row.rightItem && row.rightItem->IsDir))
                continue;
            const int top = position * CompareListView::kPitch - list->offset();
            const QRect box((list->viewport()->width() - 25) / 2, top, 25, CompareListView::kPitch - 1);
            EXPECT_GE(pixels::strongest(shot.copy(box)), 3.0)
                << "row " << position << " kind " << static_cast<int>(row.type);
            kinds << static_cast<int>(row.type);
        }
        EXPECT_GE(kinds.size(), 3); // equal, copy to the right, copy to the left (and not equal)
        if (const QString shots = qEnvironmentVariable("VELLORAM_SHOTS"); !shots.isEmpty())
            shot.save(shots + QStringLiteral("/compare_marks_%1.png")
                                  .arg(brightness == Brightness::dark ? "dark" : "light"));
    }
    appThemeProvider().setState(light);
}
