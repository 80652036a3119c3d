// Closing the sync-job dialog by a click beside it, and the remote icons of its location rows.
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"

#include "controller/fetchremotelist.h"
#include "l10n/locale_notifier.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/explorer/item_display.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the sync-job form with simulated clicks and keys and checks when its dialog closes, which
// icons its rows show and whether its buttons fit. The fixture's tests open the dialog over host,
// reach the SyncJobState inside it and click its barrier. A closed dialog may be hidden or already
// deleted, so it is held in a QPointer and its end is awaited. The SyncJobDialogRows tests build
// SyncJobState directly. Both sides of the process-wide SyncItemsInfo are set before a form opens,
// since the form takes its locations from there.
class SyncJobDialogClose : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
        SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), QStringLiteral("/home/ann"));
        SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"), QStringLiteral("/srv/backup"));
        host.resize(1200, 900);
        host.show();
        // A fatal failure in SetUp makes gtest skip the test body, so nothing clicks on a host
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // Returns a value, so it cannot use ASSERT; callers assert the pointer before they use it.
    QPointer<DraggableDialog> open(SyncJobDlgType type, std::optional<Job> job = std::nullopt)
    {
        QPointer<DraggableDialog> dialog = SyncJobDlg::open(&host, type, {}, 0, std::move(job));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    static SyncJobState* form(QDialog* dialog) { return dialog->findChild<SyncJobState*>(); }
    // A press and release on the dimmed barrier, beside the form.
    static void clickBeside(QDialog* dialog) { QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4)); }

    // Members are destroyed from the last up, so host and the widgets it still owns go before the
    // database and preferences.
    TempPreferences prefs;
    TempDatabase db;
    QWidget host;
};

} // namespace

TEST_F(SyncJobDialogClose, AClickBesideClosesOnlyAnUnchangedFormAndEscapeIsCancel)
{
    for (const SyncJobDlgType type : {SyncJobDlgType::add, SyncJobDlgType::standalone}) {
        SCOPED_TRACE(syncJobDlgTypeText(type).toStdString());
        QPointer<DraggableDialog> dialog = open(type);
        ASSERT_TRUE(dialog);
        clickBeside(dialog);
        // The pointer is tested first, so a deleted dialog is never asked whether it is visible.
        EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); })) << "unchanged: closes";

        // Opens a fresh dialog into the outer pointer and types 12 over the transfers value;
        // without selectAll the digits would join what is there. Gives null both when there is no
        // form and when the form does not notice the change, so one ASSERT covers both.
        const auto openChanged = [&] {
            dialog = open(type);
            SyncJobState* f = dialog ? form(dialog) : nullptr;
            if (!f)
                return static_cast<QLineEdit*>(nullptr);
            f->goToStep(2);
            QLineEdit* transfers = f->field(QStringLiteral("transfers"));
            transfers->selectAll();
            QTest::keyClicks(transfers, QStringLiteral("12"));
            return f->hasUnsavedChanges() ? transfers : nullptr;
        };
        QLineEdit* typedIn = openChanged();
        ASSERT_TRUE(typedIn);
        clickBeside(dialog);
        // There is no event to wait for when nothing should happen, so one turn of the event loop
        // gives a wrong close its chance to show.
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible()) << "what was typed is kept";
        EXPECT_EQ(form(dialog)->values().transfers, QStringLiteral("12"));
        // Its own Cancel discards, and so does Escape, wherever the focus is.
        form(dialog)->button(QStringLiteral("cancel"))->click();
        EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));

        typedIn = openChanged();
        ASSERT_TRUE(typedIn);
        // Sent to the field and not to the dialog, so the key has to work from where the focus is.
        QTest::keyClick(typedIn, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); })) << "Escape as Cancel";
        if (dialog)
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
}

TEST_F(SyncJobDialogClose, AnEditedJobCountsAsUnchangedOnceLoaded)
{
    SyncJobValues values;
    values.jobName = QStringLiteral("Nightly");
    values.srcRemote = QStringLiteral("/");
    values.srcPath = QStringLiteral("/home/ann");
    values.dstRemote = QStringLiteral("/");
    values.dstPath = QStringLiteral("/srv/backup");
    Job job;
    job.title = values.jobName;
    job.type = qint64(values.type());
    job.srcRemote = values.srcRemote;
    job.srcPath = values.srcPath;
    job.dstRemote = values.dstRemote;
    job.dstPath = values.dstPath;
    job.configJson = *buildConfigJson(values);
    job.isChildJob = QStringLiteral("false");
    job.anotherAddTargetList = QStringLiteral("[]");
    job.id = runTask(Job::insert(job));

    QPointer<DraggableDialog> dialog = open(SyncJobDlgType::edit, job);
    ASSERT_TRUE(dialog);
    SyncJobState* f = form(dialog);
    // The job is loaded after open() returns; an earlier check could look at a form not yet
    // filled.
    ASSERT_TRUE(waitUntil([&] { return f->values().jobName == QStringLiteral("Nightly"); }));
    EXPECT_FALSE(f->hasUnsavedChanges());
    // Nightly becomes Nightly2, and the Backspace below makes it Nightly again. Unsaved thus means
    // different from the loaded values, not touched once.
    QTest::keyClicks(f->field(QStringLiteral("jobName")), QStringLiteral("2"));
    clickBeside(dialog);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog && dialog->isVisible());
    // Typed back to what was stored: a click beside closes again.
    QTest::keyClick(f->field(QStringLiteral("jobName")), Qt::Key_Backspace);
    clickBeside(dialog);
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

TEST(SyncJobDialogRows, LocationRowsShowTheRemotesIcon)
{
    TempPreferences prefs;
    EngineSession session(QStringLiteral("[photos]\ntype = memory\n"));
    ASSERT_TRUE(session.ok());
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    const std::optional<RemoteItem> photos =
        fetchRemoteListProvider().getRemoteItem(QStringLiteral("photos"));
    ASSERT_TRUE(photos);
    // The location is written with a colon while the remote list knows it as photos, so the row
    // has to match the two forms.
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("photos:"), QStringLiteral("2024"));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("gone:"), QStringLiteral("x"));
    SyncJobState f(SyncJobDlgType::add, 0, {});
    const auto iconOf = [&](const char* row) {
        QWidget* w = f.findChild<QWidget*>(QString::fromLatin1(row));
        EXPECT_TRUE(w) << row;
        return w ? w->findChild<QLabel*>(QStringLiteral("remoteIcon"))->pixmap().toImage() : QImage();
    };
    // QPixmap has no equality operator, so images are compared; the expected one passes through a
    // pixmap too, to undergo the same conversion.
    EXPECT_EQ(iconOf("sourceRow"), QPixmap::fromImage(photos->getIconImage(20)).toImage());
    // A remote the engine does not know gets the grey question mark.
    EXPECT_EQ(iconOf("destinationRow"), unknownRemoteIcon(20).toImage());
}

// In every language the dialog's buttons are wide enough for their words.
TEST(SyncJobDialogRows, ButtonsFitTheirTextInEveryLanguage)
{
    TempPreferences prefs;
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), QStringLiteral("home"));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"), QStringLiteral("backup"));
    for (const char* name : {"de", "en", "es", "fr", "ja", "ko", "zh", "zh_TW"}) {
        SCOPED_TRACE(name);
        LocaleNotifier::instance().setLocale(QLocale(QString::fromLatin1(name)));
        SyncJobState f(SyncJobDlgType::add, 0, {});
        f.resize(1000, 700);
        f.show();
        QCoreApplication::processEvents();
        const QList<QPushButton*> selects = f.findChildren<QPushButton*>(QStringLiteral("select"));
        // Without this an empty search would let the test pass with nothing measured.
        ASSERT_FALSE(selects.isEmpty());
        for (QPushButton* button : f.findChildren<QPushButton*>()) {
            if (button->text().isEmpty())
                continue;
            // The limit is checked on hidden buttons too, but the actual width only on those the
            // form shows, as the others need not have been laid out.
            EXPECT_GE(button->maximumWidth(), button->sizeHint().width()) << button->text().toStdString();
            if (button->isVisibleTo(&f))
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
    // The locale belongs to the process; later tests would otherwise run in zh_TW, the last one
    // set.
    LocaleNotifier::reset();
}
