/*
 * Opens the result dialog of a dry run over a host window, follows its "See details" link and
 * checks the table of log lines behind it. One test feeds in hand-written lines with terminal
 * colour codes, one takes real output from a two-way run of the engine, and one reaches the link
 * by keyboard alone. The dialogs are found by object name among the visible ones, and the table's
 * cells are read both as plain text and as HTML, so that wording and colours can be checked apart.
 */
#include "view/jobs/dry_run_dlg.h"

#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/temp_preferences.h"
#include "view/components/custom_dialog.h"
#include "view/components/view_resources.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// The cells hold HTML, so the text goes through a QTextDocument, which drops the tags and resolves
// entities; what remains is what a reader sees.
QString plainText(const QLabel* label)
{
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// The message is kept twice: as plain text for its wording, and as raw HTML because the colours
// exist only in the markup.
struct DetailRow
{
    QString object;
    QString message;
    QString messageHtml;
};

// The rows of the open details dialog, top to bottom.
QList<DetailRow> detailRows(CustomDialog* dialog)
{
    QList<DetailRow> rows;
    // Relies on the table having a grid layout with a label in columns 0 and 1 of every row; the
    // pointers are used without a check.
    auto* grid = qobject_cast<QGridLayout*>(dialog->findChild<QWidget*>("dryRunDetailsTable")->layout());
    for (int r = 0; r < grid->rowCount(); ++r) {
        auto* left = qobject_cast<QLabel*>(grid->itemAtPosition(r, 0)->widget());
        auto* right = qobject_cast<QLabel*>(grid->itemAtPosition(r, 1)->widget());
        rows << DetailRow{plainText(left), plainText(right), right->text()};
    }
    return rows;
}

// Searches the descendants of the top-level windows, not those windows themselves. Hidden matches
// are passed over, because a closed dialog may still exist as a child of its parent. Returns null
// when none is visible.
CustomDialog* openDialog(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        for (CustomDialog* d : w->findChildren<CustomDialog*>(name))
            if (d->isVisible())
                return d;
    return nullptr;
}

QString shotsDir()
{
    // The environment variable redirects the pictures; without it they go to a folder under the
    // system's temporary directory.
    const QString dir =
        qEnvironmentVariable("VELLORAM_SHOTS_DIR", QDir::tempPath() + QStringLiteral("/velloram-shots"));
    QDir().mkpath(dir);
    return dir;
}

// The preferences are declared before the host window, so they are set up first and destroyed
// after the window and the dialogs parented to it.
class DryRunDetails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        host.resize(1200, 800);
        host.show();
    }
    // Opens the result dialog for `result` and its details through the "See details" link.
    CustomDialog* openDetails(const DryRunResult& result, const QString& destination)
    {
        DryRunSetup setup;
        setup.dstFs = destination;
        CustomDialog* results = showDryRunResultDialog(&host, {result}, {setup});
        // Emitting the label's signal has the same effect as a click on the link. The slot runs at
        // once, so the details dialog can be looked up straight afterwards; if it did not open,
        // the caller gets null.
        emit results->findChild<QLabel*>("seeDetails")->linkActivated("#");
        return openDialog("dryRunDetails");
    }
    TempPreferences prefs;
    QWidget host;
};

} // namespace

// A line the engine coloured is one row: split at its first ":", its colours kept.
TEST_F(DryRunDetails, EachLineIsOneRowInItsColours)
{
    // The four lines cover a coloured line with an empty object, a plain one, one whose object
    // alone is coloured, and one without a colon. In the first, "\x1b[33m" ends with its m, so the
    // text that follows is "time (newer)" and not "mtime (newer)".
    DryRunResult result;
    result.logDetails = {
        QStringLiteral(":- \x1b[34mPath1\x1b[0m    \x1b[35mFile changed: \x1b[33msize (larger)\x1b[0m, "
                       "\x1b[33mtime (newer)\x1b[0m\x1b[0m - \x1b[36mone0.txt\x1b[0m"),
        QStringLiteral("a.txt:Skipped copy as --dry-run is set (size 5)"),
        QStringLiteral("\x1b[31mred object\x1b[0m:plain"),
        QStringLiteral("no colon at all"),
    };
    CustomDialog* details = openDetails(result, QStringLiteral("/tmp/dst"));
    ASSERT_TRUE(details);
    const QList<DetailRow> rows = detailRows(details);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].object, "");
    // The line starts with ":", which leaves the object empty. The later colon after "File
    // changed" stays in the message, because the split happens once.
    EXPECT_EQ(rows[0].message, "- Path1    File changed: size (larger), time (newer) - one0.txt");
    const AppTheme& theme = currentAppTheme();
    for (const char* colour : {"#2196f3", "#9c27b0", "#ff9800", "#00bcd4"}) // blue, purple, orange, cyan
        EXPECT_TRUE(rows[0].messageHtml.contains(QLatin1String(colour))) << colour;
    // Character 27 is the escape character; any left over would mean that a colour code was passed
    // on instead of converted.
    EXPECT_FALSE(rows[0].messageHtml.contains(QChar(27)));
    EXPECT_EQ(rows[1].object, "a.txt");
    EXPECT_EQ(rows[1].message, "Skipped copy as --dry-run is set (size 5)");
    // Text without a colour of its own is in the cells' colour, not the parser's black.
    EXPECT_TRUE(rows[1].messageHtml.contains(theme.colors.onSurface.name()));
    EXPECT_EQ(rows[2].object, "red object");
    EXPECT_EQ(rows[2].message, "plain");
    // With no colon to split at, the whole line becomes the object and the message stays empty.
    EXPECT_EQ(rows[3].object, "no colon at all");
    EXPECT_EQ(rows[3].message, "");
    details->done(QDialog::Accepted);
}

// The current engine colours its two-way lines; the details show one row per line all the same.
TEST_F(DryRunDetails, ATwoWayDryRunOfTheCurrentEngineReadsOneRowPerLine)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    for (int i = 0; i < 3; ++i)
        session.writeFile(QStringLiteral("one/one%1.txt").arg(i), "1");
    // A two-way sync needs the listings of an earlier run to compare with. The first run, with
    // resync on, creates them and fills the second folder; the later dry run then has a known
    // state to report against.
    API::SyncOptions options;
    options.resync = true;
    const QString one = session.path("one");
    const QString two = session.path("two");
    QDir().mkpath(two);
    ASSERT_FALSE(runTask(API::runSyncJobWithCoreCommand(one, two, nullptr, options,
                                                        session.engine().configPath(), false, true))
                     .isEmpty());
    // Three differences arise since that first run: one0.txt grows from 1 byte to 18, one9.txt is
    // new on the first side, and one1.txt is gone from the second. The checks below look for the
    // line about one0.txt.
    session.writeFile("one/one0.txt", "changed and larger");
    session.writeFile("one/one9.txt", "new");
    QFile::remove(session.path("two/one1.txt"));
    // Left on, resync would set up the listings again instead of comparing the folders with them.
    options.resync = false;
    const QString output = runTask(API::runSyncJobWithCoreCommand(one, two, nullptr, options,
                                                                  session.engine().configPath(), true, true));
    const DryRunResult result = collectDryRunResult(output.trimmed(), currentAppTheme().isDark());
    ASSERT_FALSE(result.error) << output.toStdString();
    ASSERT_FALSE(result.logDetails.isEmpty()) << output.toStdString();
    if (!output.contains(QLatin1String("\\u001b")) && !output.contains(QChar(27)))
        GTEST_SKIP() << "this engine does not colour its two-way lines";

    CustomDialog* details = openDetails(result, two);
    ASSERT_TRUE(details);
    const QList<DetailRow> rows = detailRows(details);
    EXPECT_EQ(rows.size(), result.logDetails.size());
    bool changedLine = false;
    for (const DetailRow& row : rows) {
        EXPECT_FALSE(row.message.contains(QChar(27)));
        if (row.message.contains(QLatin1String("File changed")) && row.message.contains("one0.txt"))
            changedLine = true;
    }
    EXPECT_TRUE(changedLine);
    details->frame()->grab().save(shotsDir() + "/dry_run_details_two_way.png");
    details->done(QDialog::Accepted);
}

// Tab reaches the "See details" link, which shows it is marked, and Return there opens the
// details instead of closing the result.
TEST_F(DryRunDetails, TabMarksTheDetailsLinkAndReturnOpensTheDetails)
{
    DryRunResult result;
    result.logDetails = {QStringLiteral("a.txt:Skipped copy as --dry-run is set (size 5)")};
    DryRunSetup setup;
    setup.dstFs = QStringLiteral("/tmp/dst");
    // Held in a QPointer, which turns null if Return closes and deletes the dialog; the last check
    // depends on that.
    QPointer<CustomDialog> results = showDryRunResultDialog(&host, {result}, {setup});
    ASSERT_TRUE(waitUntil([&] { return results->isVisible(); }));
    auto* link = results->findChild<QLabel*>("seeDetails");
    // Taken before the link gets the focus, to compare with its picture afterwards.
    const QImage unmarked = link->grab().toImage();
    // No widget has the keyboard focus until a window is active, and the loop below sends its keys
    // to the focused widget.
    results->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    // Each Tab goes to whichever widget has the focus at that moment. The limit of ten ends the
    // loop if the link is not part of the tab order.
    for (int i = 0; i < 10 && !link->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(link->hasFocus()) << QApplication::focusWidget()->metaObject()->className() << " "
                                  << QApplication::focusWidget()->objectName().toStdString();
    EXPECT_NE(link->grab().toImage(), unmarked); // the focused link is marked
    QTest::keyClick(link, Qt::Key_Return);
    EXPECT_TRUE(openDialog("dryRunDetails"));
    EXPECT_TRUE(results && results->isVisible());
}
