// The keyboard in the program's dialogs: Return does what the dialog's main button does, Escape
// cancels and does nothing else, and Tab goes once round every control, showing where it is.
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/jobs/job_dryrun.h"
#include "controller/settings_controller.h"
#include "db/job.h"
#include "model/file_item.h"
#include "model/sync_items_info.h"
#include "model/theme_color_scheme.h"
#include "support/engine_session.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"
#include "support/fake_mount_host.h"
#include "support/memory_secrets.h"
#include "support/mount_test_util.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "support/view/pixel_contrast.h"
#include "util/credential_store.h"
#include "util/text_span.h"
#include "view/about_dialog.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/pending_dialog.h"
#include "view/components/theme_apply.h"
#include "view/components/view_resources.h"
#include "view/connection/connection_manager_dialog.h"
#include "view/connection/new_connection_dialog.h"
#include "view/dlg_util.h"
#include "view/explorer/explorer_operations.h"
#include "view/jobs/dry_run_dlg.h"
#include "view/jobs/job_manager/job_history_dlg.h"
#include "view/jobs/job_manager/job_manager.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"
#include "view/log_dlg.h"
#include "view/mount_and_sync/mount_dialog.h"
#include "view/mount_and_sync/mount_manager_dlg.h"
#include "view/mount_and_sync/unsent_writes_dlg.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_manager_dlg.h"
#include "view/settings/embedded_rclone_section.h"
#include "view/settings/settings_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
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
    // The label of its default button; none for a dialog whose Return is tested elsewhere.
    const char* defaultText;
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

// The engine behind the dialogs that show what it holds (one local remote, a scratch folder).
EngineSession* g_engine = nullptr;
// Another engine, for a dialog that needs what the real one cannot give (its mounts).
std::optional<mounttest::HostSelection> g_hostSelection;

// The dialog that opens once some work of its opener is done.
QDialog* dialogOnceOpen()
{
    QTest::qWaitFor([] { return visibleModalDialog() != nullptr; }, 10000);
    return visibleModalDialog();
}

FileItemPtr localItem(const QString& relative, bool isDir)
{
    auto item = std::make_shared<FileItem>();
    item->Remote = QStringLiteral("/");
    item->Path = g_engine->itemPath(relative);
    item->Name = relative.section(u'/', -1);
    item->IsDir = isDir;
    return item;
}

// The file commands of a pane that is not shown: their questions open over the main page.
ExplorerOperations& fileCommands()
{
    static ExplorerOperations commands(nullptr);
    return commands;
}

// The mount dialog once it has set itself up, the driver notice (the engine is not the
// program's own, so it comes first) put away.
MountDialog* readyMountDialog(MountDialog* dialog)
{
    QTest::qWaitFor([dialog] { return dialog->presetDone() && dialog->drivesLoaded(); }, 5000);
    for (QDialog* notice : dialog->findChildren<QDialog*>(QStringLiteral("mountDriverAlert")))
        notice->done(QDialog::Rejected);
    QApplication::processEvents();
    dialog->activateWindow();
    return dialog;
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
        // Dialogs whose Return and Escape their own tests cover.
        {"job manager",
         [](QWidget* host, Effects&) -> QDialog* {
             const auto connection = connectionControllerProvider().selectedConnection();
             for (const char* title : {"Backup", "Photos"}) {
                 Job job;
                 job.title = QString::fromLatin1(title);
                 job.type = Job::kOneWay;
                 job.srcRemote = QStringLiteral("photos");
                 job.srcPath = QStringLiteral("a");
                 job.dstRemote = QStringLiteral("photos");
                 job.dstPath = QStringLiteral("b");
                 job.configJson = QStringLiteral("{}");
                 job.anotherAddTargetList = QStringLiteral("[]");
                 job.isChildJob = QStringLiteral("false");
                 job.connectionName = connection ? std::optional(connection->displayName) : std::nullopt;
                 job.created = QStringLiteral("2026-03-01 10:20:30");
                 runTask(Job::insert(job));
             }
             QDialog* dialog = JobManager::show(host);
             auto* manager = dialog->findChild<JobManager*>();
             QTest::qWaitFor([manager] { return !manager->loading(); }, 5000);
             return dialog;
         },
         nullptr,
         {},
         {}},
        {"job history",
         [](QWidget* host, Effects&) -> QDialog* {
             JobHistoryTarget parent{1, QStringLiteral("Backup"), Job::kOneWay, QStringLiteral("photos"),
                                     QStringLiteral("b")};
             JobHistoryTarget child{2, QStringLiteral("Backup"), Job::kOneWay, QStringLiteral("photos"),
                                    QStringLiteral("c")};
             return JobHistoryDlg::show(host, {parent, child}, 0, JobManager::storeHistorySource());
         },
         nullptr,
         {},
         {}},
        {"compare",
         [](QWidget* host, Effects&) -> QDialog* {
             settingsControllerProvider().updateShowComparisonCompleted(false);
             SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"),
                                                   g_engine->itemPath(QStringLiteral("src")));
             SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"),
                                                   g_engine->itemPath(QStringLiteral("dst")));
             return SyncFolderCompareDlg::show(host);
         },
         nullptr,
         {},
         {}},
        {"about",
         [](QWidget* host, Effects&) -> QDialog* { return VelloramAboutDialog::showAboutDialog(host); },
         nullptr,
         {},
         {}},
        {"new connection",
         [](QWidget* host, Effects&) -> QDialog* {
             return NewConnectionDialog::show(
                 host, [](std::shared_ptr<ConnectionInfo>) -> QCoro::Task<void> { co_return; });
         },
         nullptr,
         {},
         {}},
        {"connection manager",
         [](QWidget* host, Effects&) -> QDialog* { return ConnectionManagerDialog::show(host); },
         nullptr,
         {},
         {}},
        {"remote manager",
         [](QWidget* host, Effects&) -> QDialog* {
             QDialog* dialog = RemoteManagerDialog::show(host);
             QTest::qWaitFor(
                 [dialog] { return dialog->findChild<QWidget*>("remotePanel:photos") != nullptr; }, 5000);
             return dialog;
         },
         nullptr,
         {},
         {}},
        {"remote wizard",
         [](QWidget* host, Effects&) -> QDialog* {
             return RemoteConfigDialog::show(host, QStringLiteral("New Remote"));
         },
         nullptr,
         {},
         {}},
        {"mount dialog",
         [](QWidget* host, Effects&) -> QDialog* { return readyMountDialog(MountDialog::show(host, 0)); },
         nullptr,
         {},
         {}},
        {"new mount",
         [](QWidget* host, Effects&) -> QDialog* {
             // As the user opens it: "New mount" in the mount manager.
             MountManagerDlg* manager = MountManagerDlg::show(host);
             QTest::qWaitFor([manager] { return !manager->isLoading(); }, 5000);
             auto* newMount = manager->findChild<QPushButton*>(QStringLiteral("newMountButton"));
             if (!newMount)
                 return nullptr;
             QTest::mouseClick(newMount, Qt::LeftButton);
             auto* dialog = qobject_cast<MountDialog*>(manager->mountDialog());
             if (!dialog)
                 return nullptr;
             return readyMountDialog(dialog);
         },
         nullptr,
         {},
         {}},
        {"mount folder picker",
         [](QWidget* host, Effects&) -> QDialog* {
             // The mount dialog's Target "Browse".
             MountDialog* mount = readyMountDialog(MountDialog::show(host, 0));
             QDialog* picker = nullptr;
             QObject::connect(mount, &MountDialog::browseDialogOpened, mount,
                              [&picker](QDialog* opened) { picker = opened; });
             auto* browse = mount->findChild<QPushButton*>(QStringLiteral("targetBrowseButton"));
             if (!browse)
                 return nullptr;
             QTest::mouseClick(browse, Qt::LeftButton);
             QTest::qWaitFor([&picker] { return picker && picker->isVisible(); }, 5000);
             return picker;
         },
         nullptr,
         {},
         {}},
        {"unmount wait",
         [](QWidget* host, Effects&) -> QDialog* {
             // What an unmount with a file still being written waits in.
             auto* dialog = new UnsentWritesDlg(QStringLiteral("Unmount"),
                                                MountActivity{1, 0, {}, {QStringLiteral("work:")}}, host);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             return dialog;
         },
         nullptr,
         {},
         {}},
        {"mount manager",
         [](QWidget* host, Effects&) -> QDialog* { return MountManagerDlg::show(host); },
         nullptr,
         {},
         {}},
        {"mount manager with mounts",
         [](QWidget* host, Effects&) -> QDialog* {
             // Two rows, each with its Open and Unmount, from an engine that lists two mounts.
             static auto* server = new FakeHttpServer; // kept to the end, as the app keeps it
             static FakeMountHost mountHost;
             if (server->port() == 0) {
                 server->listen();
                 server->setHandler([](const FakeHttpServer::Request& request) {
                     FakeHttpServer::Response response;
                     if (request.path == "/mount/listmounts")
                         response.body = R"({"mountPoints":[{"Fs":"photos:a","MountPoint":"/mnt/a"},)"
                                         R"({"Fs":"photos:b","MountPoint":"/mnt/b"}]})";
                     else if (request.path == "/config/listremotes")
                         response.body = R"({"remotes":["photos"]})";
                     else if (request.path == "/config/get")
                         response.body = R"({"type":"local"})";
                     return response;
                 });
             }
             g_hostSelection.emplace(QStringLiteral("linux"), false, server->address());
             auto* dialog = new MountManagerDlg(mountHost, host);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             QTest::qWaitFor([dialog] { return !dialog->isLoading(); }, 5000);
             return dialog;
         },
         nullptr,
         {},
         {}},
        {"settings",
         [](QWidget* host, Effects&) -> QDialog* { return SettingsDialog::show(host); },
         nullptr,
         {},
         {}},
        {"delete question",
         [](QWidget*, Effects&) -> QDialog* {
             fileCommands().onDelete({localItem(QStringLiteral("src/a.txt"), false)});
             return dialogOnceOpen();
         },
         nullptr,
         {},
         {}},
        {"new folder question",
         [](QWidget*, Effects&) -> QDialog* {
             fileCommands().onCreateDirectory(localItem(QStringLiteral("src"), true));
             return dialogOnceOpen();
         },
         nullptr,
         {},
         {}},
        {"drop question",
         [](QWidget* host, Effects&) -> QDialog* {
             // A file of the same name is in the target: the question offers Skip and Replace too.
             static std::optional<QCoro::Task<QList<FileItemPtr>>> task;
             task.emplace(
                 ExplorerOperations::itemsToTransfer(host, {localItem(QStringLiteral("src/a.txt"), false)},
                                                     localItem(QStringLiteral("dst"), true), true, true));
             return dialogOnceOpen();
         },
         nullptr,
         {},
         {}},
    };
    return list;
}

std::vector<size_t> kindsWhere(bool (*test)(const DialogKind&))
{
    std::vector<size_t> indices;
    for (size_t i = 0; i < kinds().size(); ++i)
        if (test(kinds()[i]))
            indices.push_back(i);
    return indices;
}

std::string kindName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = kinds().at(info.param).name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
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
        g_hostSelection.reset();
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

INSTANTIATE_TEST_SUITE_P(EveryKind, DialogKeys, ::testing::ValuesIn(kindsWhere([](const DialogKind& k) {
                             return k.defaultText != nullptr;
                         })),
                         kindName);

namespace {

class DialogTabKey : public DialogKeys
{
protected:
    void SetUp() override
    {
        DialogKeys::SetUp();
        enginetest::resetEngineLink();
        CredentialStore::setBackend(m_secrets);
        m_host.resize(1280, 1000);
        m_engine = std::make_unique<EngineSession>(QStringLiteral("[photos]\ntype = local\n"));
        ASSERT_TRUE(m_engine->ok());
        g_engine = m_engine.get();
        enginetest::settle();
        m_engine->writeFile(QStringLiteral("src/a.txt"), "one");
        m_engine->writeFile(QStringLiteral("dst/a.txt"), "two");
    }
    void TearDown() override
    {
        DialogKeys::TearDown();
        applyAppTheme(createTheme(kBlueThemeColor, Brightness::light,
                                  QLocale(QLocale::English, QLocale::UnitedStates)));
        enginetest::settle();
        g_engine = nullptr;
        m_engine.reset();
        enginetest::resetEngineLink();
        CredentialStore::setBackend(nullptr);
    }

    std::shared_ptr<MemorySecrets> m_secrets = std::make_shared<MemorySecrets>();
    std::unique_ptr<EngineSession> m_engine;
};

// The controls of `dialog` a user can reach: shown and enabled, taking the focus by Tab, and
// every button. A group of radio buttons is one control (the arrows choose in it); the buttons
// inside a field (its clear mark) belong to the field.
QList<QWidget*> reachableControls(QDialog* dialog, const QList<QWidget*>& reached)
{
    QList<QWidget*> controls;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (w->window() != dialog || !w->isVisibleTo(dialog) || !w->isEnabled())
            continue;
        if (qobject_cast<QLineEdit*>(w->parentWidget()))
            continue;
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio && radio->autoExclusive()) {
            const bool groupReached = std::any_of(reached.begin(), reached.end(), [radio](QWidget* r) {
                return qobject_cast<QRadioButton*>(r) && r->parentWidget() == radio->parentWidget();
            });
            if (groupReached)
                continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w);
            button && button->group() && button->group()->exclusive()) {
            const QList<QAbstractButton*> members = button->group()->buttons();
            const bool groupReached =
                std::any_of(members.begin(), members.end(),
                            [&reached](QAbstractButton* m) { return reached.contains(m); });
            if (groupReached)
                continue;
        }
        if (qobject_cast<QAbstractButton*>(w) || (w->focusPolicy() & Qt::TabFocus))
            controls << w;
    }
    return controls;
}

QString describe(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    QString name = w->objectName();
    if (name.isEmpty() && w->parentWidget()) // named by where it is
        name = QStringLiteral("in ") + QString::fromLatin1(w->parentWidget()->metaObject()->className()) +
               u' ' + w->parentWidget()->objectName();
    return QString::fromLatin1(w->metaObject()->className()) + u' ' + name +
           (button && !button->text().isEmpty() ? u' ' + button->text() : QString());
}

// How many pixels of `with` stand at least 3 : 1 against the same pixel of `without`.
int markPixels(const QImage& with, const QImage& without)
{
    int count = 0;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y)
        for (int x = 0; x < std::min(with.width(), without.width()); ++x)
            if (pixels::contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= 3.0)
                ++count;
    return count;
}

// The button as it stands in its dialog, its window's colours behind it.
QImage shot(QDialog* dialog, QWidget* button)
{
    return dialog->grab(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_P(DialogTabKey, TabGoesOnceRoundEveryControlAndEachButtonShowsTheFocus)
{
    const DialogKind& kind = kinds().at(GetParam());
    SCOPED_TRACE(kind.name);
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        applyAppTheme(
            createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English, QLocale::UnitedStates)));
        Effects effects;
        QPointer<QDialog> dialog = kind.open(&m_host, effects);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::qWait(50);
        // The pointer rests on the barrier, over no button.
        QTest::mouseMove(dialog->windowHandle(), QPoint(2, 2));
        if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != dialog)
            QTest::keyClick(dialog.data(), Qt::Key_Tab);
        QWidget* start = QApplication::focusWidget();
        ASSERT_TRUE(start && start->window() == dialog)
            << (start ? describe(start).toStdString() + " in " + describe(start->window()).toStdString()
                      : "none");

        // Tab from where the dialog put the focus until the focus is back there. Each button is
        // seen with the focus the keyboard brought and again once Tab took it on.
        QList<QWidget*> round{start};
        QStringList faint;
        const auto measure = [&](QWidget* w, const QImage& with) {
            // A button, or a scroll area that holds controls (a stop between them that would
            // show nothing); check boxes and radio buttons mark the focus on their text.
            auto* button = qobject_cast<QAbstractButton*>(w);
            auto* area = qobject_cast<QScrollArea*>(w);
            const bool holdsControls =
                area && area->metaObject() == &QScrollArea::staticMetaObject && area->widget() &&
                std::ranges::any_of(area->widget()->findChildren<QWidget*>(),
                                    [](const QWidget* c) { return (c->focusPolicy() & Qt::TabFocus) != 0; });
            if (!(button || holdsControls) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
                return;
            const int count = markPixels(with, shot(dialog, w));
            if (count < w->width() + w->height())
                faint << describe(w) + QStringLiteral(": %1 px").arg(count);
        };
        QWidget* previous = nullptr; // the last control Tab reached, with its look then
        QImage previousLook;
        bool closed = false;
        for (int press = 0; press < 120 && !closed; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || now->window() != dialog)
                break;
            if (now == previous && qobject_cast<QLabel*>(now))
                continue; // Tab goes on to the link inside a label with a link
            if (previous && previous != now)
                measure(previous, previousLook);
            if (now == start) {
                closed = true;
                // Seen without the focus, also where it is the only control.
                const QImage look = shot(dialog, start);
                start->clearFocus();
                measure(start, look);
                break;
            }
            round << now;
            previous = now;
            previousLook = shot(dialog, now);
        }
        EXPECT_TRUE(closed) << "Tab never came back to " << describe(start).toStdString();
        QStringList twice;
        for (QWidget* w : round)
            if (round.count(w) > 1 && !twice.contains(describe(w)))
                twice << describe(w);
        EXPECT_TRUE(twice.isEmpty()) << "visited more than once: " << twice.join(", ").toStdString();
        QStringList missed;
        for (QWidget* control : reachableControls(dialog, round))
            if (!round.contains(control))
                missed << describe(control);
        EXPECT_TRUE(missed.isEmpty()) << "not reached by Tab: " << missed.join(", ").toStdString();
        EXPECT_TRUE(faint.isEmpty()) << "focus mark under 3:1: " << faint.join(", ").toStdString();
        if (dialog)
            dialog->done(QDialog::Rejected);
        QApplication::processEvents();
        delete dialog.data();
    }
}

namespace {

// The part of `w` its window shows: its rect cut by every widget around it (a scroll area's
// viewport among them), in the window's coordinates.
QRect shownPart(const QWidget* w)
{
    QRect shown(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        shown &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    return shown;
}

// Whether `w` is in view: whole, or filling in each direction what its scroll area shows.
bool inView(const QWidget* w)
{
    const QRect shown = shownPart(w);
    if (shown.isEmpty())
        return false;
    QRect around(QPoint(0, 0), w->window()->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        around &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    return (shown.width() == w->width() || shown.width() == around.width()) &&
           (shown.height() == w->height() || shown.height() == around.height());
}

// The dialogs whose every Tab stop must show where the focus is, in view.
bool marksEveryStop(const DialogKind& k)
{
    static const QStringList names{"connection manager",
                                   "mount manager with mounts",
                                   "remote wizard",
                                   "about",
                                   "job history",
                                   "settings",
                                   "compare",
                                   "dry run result"};
    return names.contains(QString::fromLatin1(k.name));
}

// The Tab stops of `dialog` from where it puts the focus, once round.
QList<QWidget*> tabRound(QDialog* dialog)
{
    QList<QWidget*> round;
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != dialog)
        QTest::keyClick(dialog, Qt::Key_Tab);
    QWidget* start = QApplication::focusWidget();
    if (!start || start->window() != dialog)
        return round;
    round << start;
    for (int press = 0; press < 120; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now->window() != dialog || now == start)
            break;
        if (now != round.last())
            round << now;
    }
    return round;
}

class DialogTabStops : public DialogTabKey
{
protected:
    void SetUp() override
    {
        DialogTabKey::SetUp();
        m_host.resize(1280, 800); // a common laptop screen: some dialogs scroll
    }
    // A button pressed may have started the program's own engine (the connection's Connect, the
    // settings' restart): it does not outlive the test, where it would hold the fixed ports.
    void TearDown() override
    {
        // The connection manager's Connect starts it after its dialog has gone.
        if (std::string(kinds().at(GetParam()).name) == "connection manager")
            waitUntil([] { return EmbeddedRcloneManager::instance().port() != -1; }, 30000);
        runTask(EmbeddedRcloneManager::instance().kill());
        DialogTabKey::TearDown();
    }
};

// `w` with a few pixels round it (a mark may lie just outside), as it stands in its dialog.
QImage shotAround(QDialog* dialog, QWidget* w)
{
    const QRect area =
        QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()).adjusted(-3, -3, 3, 3) & dialog->rect();
    return dialog->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Every Tab stop, in both themes, is scrolled into view and drawn otherwise than without the
// focus (a mark standing 3 : 1 against what it covers), and Return on a marked button presses it.
TEST_P(DialogTabStops, EveryStopIsInViewAndMarkedAndReturnPressesTheMarkedButton)
{
    const DialogKind& kind = kinds().at(GetParam());
    SCOPED_TRACE(kind.name);
    QList<int> buttonStops; // the stops that are push buttons, by their place in the round
    for (Brightness brightness : {Brightness::dark, Brightness::light}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        applyAppTheme(
            createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English, QLocale::UnitedStates)));
        Effects effects;
        QPointer<QDialog> dialog = kind.open(&m_host, effects);
        ASSERT_TRUE(dialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::qWait(50);
        QTest::mouseMove(dialog->windowHandle(), QPoint(2, 2));
        const QList<QWidget*> round = tabRound(dialog);
        ASSERT_GT(round.size(), 1);
        QStringList hidden, unmarked;
        buttonStops.clear();
        for (int i = 0; i < round.size(); ++i) {
            QWidget* stop = round[i];
            // Reached from the stop before it, as the user reaches it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            for (int press = 0; press < 3 && QApplication::focusWidget() != stop; ++press)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() != stop)
                continue;
            QApplication::processEvents();
            if (!inView(stop)) {
                const QRect shown = shownPart(stop);
                hidden << describe(stop) + QStringLiteral(" (%1x%2 of %3x%4 shown)")
                                               .arg(shown.width())
                                               .arg(shown.height())
                                               .arg(stop->width())
                                               .arg(stop->height());
            }
            const QImage marked = shotAround(dialog, stop);
            stop->clearFocus();
            QApplication::processEvents();
            const QImage plain = shotAround(dialog, stop);
            stop->setFocus(Qt::TabFocusReason);
            // A ring round it, or round the text of a wide check box.
            const int least = std::min({stop->width() + stop->height(), 2 * stop->width(), 160});
            if (const int count = markPixels(marked, plain); count < least)
                unmarked << describe(stop) + QStringLiteral(": %1 of %2 px").arg(count).arg(least);
            if (auto* button = qobject_cast<QAbstractButton*>(stop); button && !button->isCheckable())
                buttonStops << i;
        }
        EXPECT_TRUE(hidden.isEmpty()) << "out of view: " << hidden.join(", ").toStdString();
        EXPECT_TRUE(unmarked.isEmpty()) << "no focus mark: " << unmarked.join(", ").toStdString();
        dialog->done(QDialog::Rejected);
        QApplication::processEvents();
        delete dialog.data();
    }
    // Return on each button, the dialog opened anew for each: the button is pressed.
    QStringList notPressed;
    for (int place : buttonStops) {
        Effects effects;
        QPointer<QDialog> dialog = kind.open(&m_host, effects);
        ASSERT_TRUE(dialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::qWait(50);
        const QList<QWidget*> round = tabRound(dialog);
        ASSERT_GT(round.size(), place);
        auto* button = qobject_cast<QAbstractButton*>(round[place]);
        for (int press = 0; press < 120 && QApplication::focusWidget() != button; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button);
        const QString name = describe(button);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        if (clicked.count() != 1)
            notPressed << name;
        // Whatever the press opened, closed with its opener.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->done(QDialog::Rejected);
        QApplication::processEvents();
        delete dialog.data();
    }
    EXPECT_TRUE(notPressed.isEmpty()) << "Return did not press: " << notPressed.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(MarkedStops, DialogTabStops, ::testing::ValuesIn(kindsWhere(marksEveryStop)),
                         kindName);

// Escape, wherever the dialog put the focus, closes it as its Cancel or close mark does: the
// dialog is gone, rejected, and its main action was not taken.
TEST_P(DialogTabKey, EscapeClosesTheDialogAsCancelled)
{
    const DialogKind& kind = kinds().at(GetParam());
    SCOPED_TRACE(kind.name);
    Effects effects;
    QPointer<QDialog> dialog = kind.open(&m_host, effects);
    ASSERT_TRUE(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == dialog ? focus : dialog.data(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 3000))
        << "still open, focus on " << (focus ? describe(focus).toStdString() : std::string("none"));
    if (dialog && !dialog->isVisible())
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    if (kind.nothingDone) // a question's answer reaches its asker once the dialog has ended
        EXPECT_TRUE(QTest::qWaitFor([&] { return kind.nothingDone(effects); }, 2000));
    delete dialog.data();
}

// A field that shows a value and takes no typing (the history's "From" date, chosen with its
// calendar): Return in it presses no button, and the dialog stays open.
class ReadOnlyField : public DialogTabKey
{
};

TEST_P(ReadOnlyField, ReturnThereLeavesTheDialogOpen)
{
    const DialogKind& kind = kinds().at(GetParam());
    SCOPED_TRACE(kind.name);
    Effects effects;
    QPointer<QDialog> dialog = kind.open(&m_host, effects);
    ASSERT_TRUE(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QLineEdit* field = nullptr;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->isReadOnly() && edit->isVisibleTo(dialog) && !field)
            field = edit;
    ASSERT_TRUE(field);
    // The dialogs are stacked once the turn that opened this one is over.
    QTest::qWait(50);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Reached as the keyboard reaches it.
    for (int press = 0; press < 60 && QApplication::focusWidget() != field; ++press)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(),
                        Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(dialog && dialog->isVisible());
    delete dialog.data();
}

INSTANTIATE_TEST_SUITE_P(History, ReadOnlyField, ::testing::ValuesIn(kindsWhere([](const DialogKind& k) {
                             const std::string name = k.name;
                             return name == "job history";
                         })),
                         kindName);

// The close mark of a dialog's title row is seen in both themes.
TEST_P(DialogTabKey, CloseMarksStandOutInBothThemes)
{
    const DialogKind& kind = kinds().at(GetParam());
    SCOPED_TRACE(kind.name);
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        applyAppTheme(
            createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English, QLocale::UnitedStates)));
        Effects effects;
        QPointer<QDialog> dialog = kind.open(&m_host, effects);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::mouseMove(dialog->windowHandle(), QPoint(2, 2));
        QTest::qWait(50);
        QStringList faint;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(dialog) && button->text().isEmpty() && !button->icon().isNull() &&
                button->objectName().contains(QStringLiteral("lose")))
                if (const double ratio = pixels::strongest(pixels::inWindow(button)); ratio < 3.0)
                    faint << describe(button) + QStringLiteral(": %1").arg(ratio, 0, 'f', 2);
        EXPECT_TRUE(faint.isEmpty()) << "marks under 3:1: " << faint.join(", ").toStdString();
        dialog->done(QDialog::Rejected);
        QApplication::processEvents();
        delete dialog.data();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DialogTabKey, ::testing::Range<size_t>(0, kinds().size()), kindName);
