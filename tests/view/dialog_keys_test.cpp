// Return and Escape in the program's dialogs: Return does what the dialog's main button does,
// Escape cancels and does nothing else.
#include "controller/settings_controller.h"
#include "model/sync_items_info.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "util/job_dryrun.h"
#include "util/text_span.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/pending_dialog.h"
#include "view/components/view_resources.h"
#include "view/dlg_util.h"
#include "view/jobs/dry_run_dlg.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"
#include "view/log_dlg.h"
#include "view/settings/embedded_rclone_section.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// What a dialog kind's main action did, as far as the test can see it.
struct Effects
{
    int count = 0;
    std::optional<bool> answer; // the confirmation's answer
};

struct DialogKind
{
    const char* name;
    // Opens the dialog over `host`; `effects` records what its main action does.
    std::function<QDialog*(QWidget* host, Effects& effects)> open;
    const char* defaultText; // the label of its default button
    // Whether Return's outcome is seen in `effects` (else only as the dialog accepted).
    std::function<bool(const Effects&, QDialog* dialog)> mainActionDone;
    std::function<bool(const Effects&)> nothingDone;
};

QDialog* visibleModalDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

QCoro::Task<void> askAndRecord(Effects* effects)
{
    effects->answer = co_await showConfirmDialog(QStringLiteral("Quit and stop the transfers?"));
}

const std::vector<DialogKind>& kinds()
{
    static const std::vector<DialogKind> list = {
        {"alert",
         [](QWidget* host, Effects& e) -> QDialog* {
             return showAlertDialog(QStringLiteral("Go to download page"), QStringLiteral("A new version"),
                                    host, QStringLiteral("Update"), [&e] { ++e.count; });
         },
         "Go to download page", [](const Effects& e, QDialog*) { return e.count == 1; },
         [](const Effects& e) { return e.count == 0; }},
        {"confirmation",
         [](QWidget*, Effects& e) -> QDialog* {
             static std::optional<QCoro::Task<void>> task;
             task.emplace(askAndRecord(&e));
             return visibleModalDialog();
         },
         "Proceed", [](const Effects& e, QDialog*) { return e.answer == true; },
         [](const Effects& e) { return e.answer == false; }},
        {"rich text notice",
         [](QWidget* host, Effects&) -> QDialog* {
             return showRichTextDialog(host, {TextSpan{QStringLiteral("Job failed")}});
         },
         "OK", [](const Effects&, QDialog* d) { return d == nullptr || d->result() == QDialog::Accepted; },
         [](const Effects&) { return true; }},
        {"application log", [](QWidget* host, Effects&) -> QDialog* { return openLogView(host); }, "Close",
         [](const Effects&, QDialog* d) { return d == nullptr || d->result() == QDialog::Accepted; },
         [](const Effects&) { return true; }},
        {"pending dialog",
         [](QWidget* host, Effects&) -> QDialog* {
             return showPendingDialog(host, QStringLiteral("pending"), QStringLiteral("Mount"),
                                      {{QStringLiteral("Remote"), QStringLiteral("gdrive")}});
         },
         "Close", [](const Effects&, QDialog*) { return true; }, [](const Effects&) { return true; }},
        {"engine restart confirmation",
         [](QWidget* host, Effects& e) -> QDialog* {
             return confirmRestartRcloneDialog(
                 host, settingsControllerProvider(),
                 [&e](bool, QString, QString, QString, QString, QString) -> QCoro::Task<bool> {
                     ++e.count;
                     co_return true;
                 });
         },
         "Proceed", [](const Effects& e, QDialog*) { return e.count == 1; },
         [](const Effects& e) { return e.count == 0; }},
        {"dry run result",
         [](QWidget* host, Effects&) -> QDialog* {
             DryRunResult result;
             result.totalFiles = 3;
             result.transfers = 1;
             return showDryRunResultDialog(host, {result}, {});
         },
         "OK", [](const Effects&, QDialog* d) { return d == nullptr || d->result() == QDialog::Accepted; },
         [](const Effects&) { return true; }},
        {"sync job, first step",
         [](QWidget* host, Effects&) -> QDialog* {
             return SyncJobDlg::open(
                 host, SyncJobDlgType::add, [] {}, 0, std::nullopt);
         },
         "Next",
         [](const Effects&, QDialog* d) {
             // Return goes on to the second step; the dialog stays open.
             auto* form = d ? d->findChild<SyncJobState*>() : nullptr;
             return form && d->isVisible() && form->currentStep() == 2;
         },
         [](const Effects&) { return true; }},
    };
    return list;
}

class DialogKeys : public ::testing::TestWithParam<size_t>
{
protected:
    void SetUp() override
    {
        initViewResources();
        SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
        m_host.resize(1100, 800);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        setScaffoldContext(&m_host);
    }
    void TearDown() override
    {
        QList<QPointer<QDialog>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                open << d;
        for (const QPointer<QDialog>& d : open)
            if (d)
                d->done(QDialog::Rejected);
        QApplication::processEvents();
        setScaffoldContext(nullptr);
    }

    // Opens the kind's dialog and presses `key` where its focus is.
    QPointer<QDialog> openAndPress(const DialogKind& kind, Effects& effects, Qt::Key key)
    {
        QPointer<QDialog> dialog = kind.open(&m_host, effects);
        if (!dialog) {
            ADD_FAILURE() << "no dialog";
            return {};
        }
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        if (!QTest::qWaitForWindowActive(dialog)) {
            ADD_FAILURE() << "the dialog did not become active";
            return dialog;
        }
        if (auto* barrier = qobject_cast<ModalBarrierDialog*>(dialog.data())) {
            QAbstractButton* main = barrier->defaultButton();
            EXPECT_TRUE(main && main->text().contains(QString::fromUtf8(kind.defaultText)))
                << (main ? main->text().toStdString() : std::string("none"));
        }
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == dialog ? focus : dialog.data(), key);
        QApplication::processEvents();
        QTest::qWait(20);
        return dialog;
    }

    QWidget m_host;
    TempPreferences m_prefs;
    TempDatabase m_database;
};

} // namespace

TEST_P(DialogKeys, ReturnDoesTheMainActionAndEscapeCancels)
{
    const DialogKind& kind = kinds().at(GetParam());
    SCOPED_TRACE(kind.name);
    {
        Effects effects;
        QPointer<QDialog> dialog = openAndPress(kind, effects, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kind.mainActionDone(effects, dialog); }, 2000));
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
        delete dialog.data();
    }
    {
        Effects effects;
        QPointer<QDialog> dialog = openAndPress(kind, effects, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 2000));
        if (dialog)
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
        QTest::qWait(20);
        EXPECT_TRUE(kind.nothingDone(effects));
        delete dialog.data();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DialogKeys, ::testing::Range<size_t>(0, 8),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = kinds().at(info.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
