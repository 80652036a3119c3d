/*
 * Prepares the process-wide state that jobs pane tests need and offers helpers to drive the pane.
 * Tests reach the registry, the providers and the usage collector through global accessors, so
 * what one test leaves there can be seen by the next. Jobs enter the registry through registerJob,
 * clicks go to a table's viewport, and results are read back as cell text.
 */
#pragma once

#include "controller/core_stat_job_manager.h"
#include "controller/job_group_info.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "support/async.h"
#include "support/temp_preferences.h"
#include "util/preferences.h"
#include "util/usage_data_collector.h"
#include "view/components/view_resources.h"
#include "view/jobs/jobs_tab/jobs_table.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

// The jobs pane's holders empty and a fresh preference store, before and after each test.
class JobsPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        reset();
        settingsControllerProvider();
        prefs.recordUsageEvents();
        // Last, so that events recorded during the setup are not taken for those of the test.
        UsageDataCollector::instance().clear();
    }
    void TearDown() override
    {
        // Runs before the reset; a timeout after 15 seconds is not reported as a failure.
        waitUntil([] { return jobStatusProvider().idle(); }, 15000);
        reset();
    }
    static void reset()
    {
        jobStateLogProvider().clear();
    }
    // Takes the source first, while addJobGroupInfo takes the destination first and each path
    // before its remote. All four are strings, so a swap would still compile.
    static void registerJob(int jobId, JobGroupType type, const QString& srcRemote, const QString& srcPath,
                            const QString& dstRemote, const QString& dstPath, bool visible = true)
    {
        runTask(addJobGroupInfo(dstPath, dstRemote, jobGroupKey(jobId), type, srcPath, srcRemote,
                                QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)), visible));
    }
    // Clicks the centre of a cell of `table`.
    static void clickCell(JobsTableView* table, int row, int column, bool twice = false)
    {
        const QPoint centre = table->visualRect(table->model()->index(row, column)).center();
        // A double click arrives as a click followed by the double-click event.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
        if (twice)
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
    }
    static QString cell(const QAbstractItemModel* model, int row, int column, int role = Qt::DisplayRole)
    {
        // An invalid variant reads as an empty string, so a missing button and an empty text look
        // alike.
        return model->index(row, column).data(role).toString();
    }
    static void saveShot(QWidget* widget, const QString& name)
    {
        const QString folder = QDir::temp().filePath(QStringLiteral("velloram-jobs-pane-shots"));
        QDir().mkpath(folder);
        widget->grab().save(QDir(folder).filePath(name));
    }

    // Built before SetUp runs and destroyed after TearDown.
    TempPreferences prefs;
};
