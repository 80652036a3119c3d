/*
 * Feeds simulated keys to a focused line edit and follows what MainKeyHandler makes of them: the
 * global modifier flags, the state providers, the clipboard items and the close callback, all
 * carried over from step to step.
 */
#include "controller/provider/copy_cut_paste_state_provider.h"
#include "controller/provider/key_state_provider.h"
#include "model/cut_copy_paste.h"
#include "view/key_handler.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(MainKeyHandler, DrivesKeyStateAndClipboardCommandsWithoutTakingKeys)
{
    int closes = 0;
    // The handler is given only the close callback, not the field, so it has to notice keys sent
    // to a widget it was never told about.
    MainKeyHandler handler([&] { ++closes; });
    QLineEdit field;
    field.show();
    field.setFocus();
    QApplication::setActiveWindow(&field);

    // Ctrl stays down until its release further on, so the X, C and W clicks all arrive while the
    // flag is set.
    QTest::keyPress(&field, Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(isCtrlKeyDown);
    EXPECT_TRUE(ctrlKeyDownProvider().state());
    QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(copyCutPasteStateProvider().state().isCutPressed);
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    // The handler resets first: only the last command is set.
    EXPECT_TRUE(copyCutPasteStateProvider().state().isCopyPressed);
    EXPECT_FALSE(copyCutPasteStateProvider().state().isCutPressed);
    QTest::keyClick(&field, Qt::Key_W, Qt::ControlModifier);
    // Runs the event loop briefly, so a close that is queued instead of called directly is counted
    // too.
    QTest::qWait(10);
    EXPECT_EQ(closes, 1);
    QTest::keyRelease(&field, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(isCtrlKeyDown);
    EXPECT_FALSE(ctrlKeyDownProvider().state());

    // Without Ctrl the letters are ordinary typing and reach the field.
    QTest::keyClick(&field, Qt::Key_V);
    EXPECT_FALSE(copyCutPasteStateProvider().state().isPastePressed);
    EXPECT_EQ(field.text(), QStringLiteral("v"));

    QTest::keyPress(&field, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(isShiftKeyDown);
    QTest::keyRelease(&field, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(isShiftKeyDown);

    auto item = std::make_shared<FileItem>();
    // Without an item here, the check after Escape would pass with nothing cleared.
    CutCopyPaste::instance().copyItem(item);
    ASSERT_TRUE(CutCopyPaste::instance().hasItems());
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_FALSE(CutCopyPaste::instance().hasItems());
    EXPECT_FALSE(copyCutPasteStateProvider().state().isCopyPressed);

    // Repeats are ignored.
    EXPECT_FALSE(handler.onKeyEvent(Qt::Key_Control, true, true));
    EXPECT_FALSE(isCtrlKeyDown);
}
