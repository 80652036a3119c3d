/*
 * Drives the one clipboard of the process through copy, cut, clear and logging, and checks the
 * text form of menu actions. The clipboard is a singleton, so each step starts from the list and
 * the cut flag the previous one left, and the first check needs a list nobody has filled yet.
 */
#include "model/cut_copy_paste.h"

#include "support/qt_printers.h"
#include "util/global.h"
#include "util/talker.h"

#include <gtest/gtest.h>

namespace {
FileItemPtr file(const QString& path)
{
    auto item = std::make_shared<FileItem>();
    item->Path = path;
    item->Name = path;
    return item;
}
} // namespace

TEST(CutCopyPaste, HoldsItsOwnListUntilTheNextCutCopyOrClear)
{
    auto& clipboard = CutCopyPaste::instance();
    EXPECT_FALSE(clipboard.hasItems());

    // A view copies its selection of three files, then the user clicks another file.
    QList<FileItemPtr> selection{file("a"), file("b"), file("c")};
    clipboard.clearItems();
    clipboard.putItems(selection, false);
    // Reassigning the caller's list must not reach the clipboard: it still holds three entries,
    // with "c" last.
    selection = {file("other")};
    ASSERT_EQ(clipboard.items().size(), 3);
    EXPECT_EQ(clipboard.items()[2]->Path, "c");
    EXPECT_FALSE(clipboard.isCutMode);

    clipboard.cutItem(file("d"));
    EXPECT_TRUE(clipboard.isCutMode);
    clipboard.copyItem(file("e")); // after a cut, the next paste copies the one item
    EXPECT_FALSE(clipboard.isCutMode);
    ASSERT_EQ(clipboard.items().size(), 1);
    EXPECT_EQ(clipboard.items()[0]->Path, "e");

    clipboard.cutItem(file("f"));
    clipboard.clearItems(); // Escape
    EXPECT_FALSE(clipboard.hasItems());
    EXPECT_TRUE(clipboard.isCutMode); // left as it was

    // The log history is global as well; emptied here, its size of 2 means one message for each
    // item.
    Global::talker().clear();
    clipboard.putItems({file("x/1"), file("x/2")}, true);
    clipboard.toStringItems();
    ASSERT_EQ(Global::talker().history().size(), 2u);
    EXPECT_EQ(Global::talker().history().back().message, "x/2");
}

TEST(MenuAction, TextForm)
{
    EXPECT_EQ(menuActionText(MenuAction::openInExplorer), "MenuAction.openInExplorer");
    // The enumerator ends in an underscore because delete is a C++ keyword; the text drops it.
    EXPECT_EQ(menuActionText(MenuAction::delete_), "MenuAction.delete");
    EXPECT_EQ(menuActionText(MenuAction::newFolder), "MenuAction.newFolder");
}
