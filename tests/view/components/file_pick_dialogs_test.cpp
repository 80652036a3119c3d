/*
 * Checks that a file or folder picker shows a real QFileDialog and turns the user's answer into
 * its task's result. Each pick is started first and its task kept; the dialog is then found among
 * the top-level windows and answered, and only after that does runTask collect the result.
 */
#include "view/components/file_pick_dialogs.h"

#include "support/async.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Polls for up to 3 seconds and returns null if no visible file dialog turns up, hence the
// ASSERT_TRUE after each call. Hidden dialogs are skipped, so one already answered isn't picked up
// again.
QFileDialog* openDialog()
{
    QFileDialog* found = nullptr;
    waitUntil(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        },
        3000);
    return found;
}
} // namespace

TEST(FileDialogPickers, AcceptedGivesTheSelectionAndCancelledNothing)
{
    QTemporaryDir dir;
    QFile(dir.filePath("a.txt")).open(QIODevice::WriteOnly);
    FileDialogPickers pickers;

    auto files = pickers.pickFiles("Select files to upload", dir.path());
    QFileDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Select files to upload");
    EXPECT_EQ(dialog->directory().absolutePath(), dir.path());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->selectFile(dir.filePath("a.txt"));
    QMetaObject::invokeMethod(dialog, "accept"); // the Open button
    EXPECT_EQ(runTask(std::move(files)), QStringList{dir.filePath("a.txt")});

    auto folder = pickers.pickFolder(dir.path());
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->reject();
    EXPECT_EQ(runTask(std::move(folder)), QString());
}
