/*
 * Drives the folder picker against a live engine whose remote is an alias of a temporary folder,
 * so that the rows in the tree can be compared with folders made on disk. The fixture makes the
 * folders, starts the engine with a configuration that points at them, and open() waits for the
 * dialog's walk along its start path to end. The tests then read the tree by path, where the empty
 * path stands for the root row.
 */
#include "view/mount_and_sync/browse_folder_select_dlg.h"

#include "support/engine_session.h"
#include "support/engine_test_util.h"
#include "support/mount_test_util.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// An engine whose remote "tree" is a local folder with a/b, a/c and Empty.
class BrowseFolderSelectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        enginetest::resetEngineLink();
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs, so it
        // has to cope with a session that was not created.
        ASSERT_TRUE(m_folder.isValid());
        for (const char* path : {"a/b", "a/c", "Empty"})
            QDir().mkpath(m_folder.filePath(QString::fromLatin1(path)));
        m_session = std::make_unique<EngineSession>(
            QStringLiteral("[tree]\ntype = alias\nremote = %1\n").arg(m_folder.path()));
        ASSERT_TRUE(m_session->ok());
        m_window.resize(900, 800);
        m_window.show();
    }
    void TearDown() override
    {
        // Dialogs close first, while the engine they may be asking still runs. Only then does the
        // session end, and the link is reset last.
        mounttest::closeDialogs();
        m_session.reset();
        enginetest::resetEngineLink();
    }
    BrowseFolderSelectDialog* open(const QString& path, const QString& root = QStringLiteral("tree"))
    {
        auto* dialog = new BrowseFolderSelectDialog(root, path, &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        // The wait is an EXPECT, so a dialog is returned even when the 15 seconds run out. It
        // deletes itself on closing: callers must not use the pointer after that.
        EXPECT_TRUE(waitUntil([&] { return dialog->startPathLoaded(); }, 15000));
        return dialog;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<EngineSession> m_session;
    QWidget m_window;
};

} // namespace

TEST_F(BrowseFolderSelectTest, TheStartPathIsOpenedAsFarAsItGoes)
{
    struct Case
    {
        const char* start;
        const char* selected;
        // The paths expected to be both listed and expanded; "" is the root.
        QStringList listed;
    };
    const Case cases[] = {
        {"", "", {}},                    // nothing listed until the root's arrow is pressed
        {"/", "", {""}},                 // the second, empty segment is not found
        {"/a/b", "a/b", {"", "a"}},      // b is selected, not listed
        {"/a/", "", {"", "a"}},          // a trailing "/" keeps the root selected
        {"/A/b", "", {""}},              // case counts
        {"/a/missing/x", "", {"", "a"}}, // a folder that is not there stops the walk
    };
    for (const Case& c : cases) {
        BrowseFolderSelectDialog* dialog = open(QString::fromLatin1(c.start));
        EXPECT_EQ(dialog->selectedFolder()->Path, QLatin1String(c.selected)) << c.start;
        // Folders that must stay unlisted are asked for too: "/a/b" expects true for the root and
        // "a", and false for "a/b" and "Empty".
        for (const QString& path :
             {QString(), QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("Empty")}) {
            EXPECT_EQ(dialog->isListed(path), c.listed.contains(path))
                << c.start << " " << path.toStdString();
            EXPECT_EQ(dialog->isExpanded(path), c.listed.contains(path))
                << c.start << " " << path.toStdString();
        }
        dialog->reject();
    }
}

TEST_F(BrowseFolderSelectTest, FoldersAreListedOnceAndOkGivesTheSelection)
{
    BrowseFolderSelectDialog* dialog = open(QStringLiteral("/a/c"));
    QSignalSpy chosen(dialog, &BrowseFolderSelectDialog::folderChosen);
    EXPECT_EQ(dialog->selectedFolder()->Path, QStringLiteral("a/c"));

    // A listed folder only folds and opens; its rows stay the ones first listed.
    QTreeWidgetItem* a = dialog->rowFor(QStringLiteral("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->childCount(), 2);
    // Made after "a" was listed, so a second listing would show up as a third child.
    QDir().mkpath(m_folder.filePath(QStringLiteral("a/late")));
    a->setExpanded(false);
    a->setExpanded(true);
    QTest::qWait(50);
    EXPECT_FALSE(dialog->isLoading(QStringLiteral("a")));
    EXPECT_EQ(a->childCount(), 2);

    // Opening a folder that was not listed lists it; an empty one shows no arrow afterwards.
    QTreeWidgetItem* empty = dialog->rowFor(QStringLiteral("Empty"));
    ASSERT_TRUE(empty);
    empty->setExpanded(true);
    // Read before events are processed again: the listing has to be marked as running by the
    // expansion itself.
    EXPECT_TRUE(dialog->isLoading(QStringLiteral("Empty")));
    ASSERT_TRUE(waitUntil([&] { return dialog->isListed(QStringLiteral("Empty")); }));
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    // A tap selects without listing.
    QTreeWidgetItem* b = dialog->rowFor(QStringLiteral("a/b"));
    dialog->tree()->setCurrentItem(b);
    EXPECT_EQ(dialog->selectedFolder()->Path, QStringLiteral("a/b"));
    EXPECT_FALSE(dialog->isListed(QStringLiteral("a/b")));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toString(), QStringLiteral("a/b"));
}

TEST_F(BrowseFolderSelectTest, OkOnTheRootGivesAnEmptyPathAndCancelNothing)
{
    BrowseFolderSelectDialog* dialog = open(QString());
    QSignalSpy chosen(dialog, &BrowseFolderSelectDialog::folderChosen);
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    // The count tells OK on the root from a cancel, since the path it carries is empty.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toString(), QString());

    dialog = open(QStringLiteral("/a"));
    QSignalSpy cancelled(dialog, &BrowseFolderSelectDialog::folderChosen);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(BrowseFolderSelectTest, AFailedListingCountsAsAnEmptyFolder)
{
    // The session's configuration has no such remote. The walk still has to end, with the root
    // listed but without children, so "x" is not found and the root stays selected.
    BrowseFolderSelectDialog* dialog = open(QStringLiteral("/x"), QStringLiteral("nosuchremote"));
    EXPECT_TRUE(dialog->isListed(QString()));
    EXPECT_EQ(dialog->rowFor(QString())->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    EXPECT_EQ(dialog->selectedFolder(), dialog->rootItem());
}
