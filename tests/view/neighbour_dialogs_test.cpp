/*
 * Checks that a standalone sync takes its source from the panel it starts on and its destination
 * from the next panel, wrapping round at the panel count.
 */
#include "model/sync_items_info.h"
#include "support/temp_preferences.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(NeighbourDialogs, StandaloneSyncStartsFromThePanelAndTheNextOne)
{
    SyncItemsInfo& info = SyncItemsInfo::instance();
    info.setSyncInfo(0, QStringLiteral("gdrive:"), QStringLiteral("Photos"));
    info.setSyncInfo(1, QStringLiteral("/"), QStringLiteral("/home/ann"));
    auto start = SyncJobDlg::standaloneStart(0);
    // The colon that ends a remote is dropped, while the plain "/" stays as it is.
    EXPECT_EQ(start.source, (SyncInfo{"gdrive", "Photos"}));
    EXPECT_EQ(start.destination, (SyncInfo{"/", "/home/ann"}));
    start = SyncJobDlg::standaloneStart(1);
    EXPECT_EQ(start.destination, (SyncInfo{"gdrive", "Photos"})); // (1 + 1) modulo 2
    // With one panel the next index is (0 + 1) modulo 1 = 0, so source and destination are the
    // same place.
    info.viewCount = 1;
    EXPECT_EQ(SyncJobDlg::standaloneStart(0).destination, (SyncInfo{"gdrive", "Photos"}));
}
