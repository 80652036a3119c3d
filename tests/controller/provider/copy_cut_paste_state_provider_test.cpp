/*
 * Drives the shared copy, cut and paste state through its setters and resets while counting change
 * notifications, then checks copyWith on a plain value.
 */
#include "controller/provider/copy_cut_paste_state_provider.h"

#include <gtest/gtest.h>

TEST(CopyCutPasteState, EachOperationSetsOneFlagAndNotifies)
{
    auto& holder = copyCutPasteStateProvider();
    holder.resetState();
    int notified = 0;
    const auto connection = QObject::connect(&holder, &NotifierBase::changed, [&] { ++notified; });

    holder.setCopyPressed();
    holder.setCutPressed(); // without a reset both stay set
    EXPECT_EQ(holder.state(), (CopyCutPasteState{true, true, false, false}));
    holder.resetState();
    holder.setPastePressed();
    EXPECT_EQ(holder.state(), (CopyCutPasteState{false, false, true, false}));
    holder.resetState();
    holder.setCopyWaiting();
    EXPECT_EQ(holder.state(), (CopyCutPasteState{false, false, false, true}));
    // Four setters plus the two resets made after connecting give 6; the reset before the
    // connection is not counted.
    EXPECT_EQ(notified, 6);
    // The lambda refers to the local counter, so it must be detached before the test returns.
    QObject::disconnect(connection);
    holder.resetState();

    const CopyCutPasteState base{true, false, true, false};
    EXPECT_EQ(base.copyWith({}, true), (CopyCutPasteState{true, true, true, false}));
    EXPECT_EQ(base.copyWith(false), (CopyCutPasteState{false, false, true, false}));
}
