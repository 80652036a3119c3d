/*
 * Sets and clears the Ctrl and Shift flags and checks after each step that the plain bool and the
 * provider's state agree. The Ctrl half also counts change notifications, one for each flip.
 */
#include "controller/provider/key_state_provider.h"

#include <gtest/gtest.h>

TEST(KeyState, ProviderAndPlainMirrorMoveTogether)
{
    int ctrlChanges = 0;
    const auto connection =
        QObject::connect(&ctrlKeyDownProvider(), &NotifierBase::changed, [&] { ++ctrlChanges; });
    setCtrlKeyDown(true);
    EXPECT_TRUE(isCtrlKeyDown);
    EXPECT_TRUE(ctrlKeyDownProvider().state());
    setCtrlKeyDown(false); // the right Ctrl key released
    EXPECT_FALSE(isCtrlKeyDown);
    EXPECT_FALSE(ctrlKeyDownProvider().state());
    EXPECT_EQ(ctrlChanges, 2);
    // The handler holds a reference to a local counter, so it must not outlive the test.
    QObject::disconnect(connection);

    setShiftKeyDown(true);
    EXPECT_TRUE(isShiftKeyDown && shiftKeyDownProvider().state());
    EXPECT_FALSE(isCtrlKeyDown);
    setShiftKeyDown(false);
    EXPECT_FALSE(isShiftKeyDown || shiftKeyDownProvider().state());
}
