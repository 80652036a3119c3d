/*
 * Shows the settings of the embedded engine and runs the restart that hands them to it. Each
 * control writes to the settings controller, and the controller's change notice comes back through
 * redraw, which brings the controls in line with the stored state. The restart button leads
 * through confirmRestartRcloneDialog to restartAndTell, which unmounts, restarts and reports the
 * outcome in one dialog. The restart itself is a function passed in from outside, while the notes
 * on how a start went are read from EmbeddedRcloneManager.
 */
#include "view/settings/embedded_rclone_section.h"

#include "controller/embedded_rclone_manager.h"
#include "controller/mount_controller.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "platform/mount_host.h"
#include "util/usage_data_collector.h"
#include "util/view_ref.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/dlg_util.h"
#include "view/mount_and_sync/unsent_writes_dlg.h"
#include "view/settings/settings_rows.h"
#include "view/settings/settings_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The lambda is a coroutine, so it captures nothing and takes its parameters by value: the copies
// live in the coroutine frame, whereas captures would be lost if the lambda object went away
// during the await.
RestartEngine defaultRestartEngine()
{
    return [](bool logEnabled, QString logFilePath, QString logLevel, QString flags, QString config,
              QString location) -> QCoro::Task<bool> {
        co_return co_await EmbeddedRcloneManager::instance().restart(logEnabled, logFilePath, logLevel, flags,
                                                                     config, location);
    };
}

// Joins the two settings into one path: folder "C:/logs" and name "a.log" give "C:\logs\a.log" on
// Windows, and without a folder the result is the bare name. An absolute file name wins over the
// folder, since QDir::filePath returns it unchanged.
QString restartLogFilePath(const QString& folder, const QString& fileName)
{
    const QString name = fileName.isEmpty() ? kDefaultRcloneLogFileName : fileName;
    if (folder.isEmpty())
        return name;
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

namespace {

// The unmount before a restart: the restart's warning named the mounts, so only a risk the
// engine cannot rule out is asked about; the wait for unsent writes is the one of Unmount.
class RestartUnmountWait final : public UnmountWait
{
public:
    explicit RestartUnmountWait(std::shared_ptr<UnmountWait> inner) : m_inner(std::move(inner)) {}
    // An empty list is answered with yes and no dialog. Otherwise the question goes to the inner
    // proceedWithoutKnowing, not to its confirmUnmountAll, because the user has already agreed to
    // the unmount in the restart warning.
    QCoro::Task<bool> confirmUnmountAll(QStringList unknown) override
    {
        if (unknown.isEmpty())
            co_return true;
        co_return co_await m_inner->proceedWithoutKnowing(unknown);
    }
    QCoro::Task<bool> proceedWithoutKnowing(QStringList unknown) override
    {
        // Not a coroutine itself: it hands back the inner task, so awaiting this one is awaiting
        // the inner one.
        return m_inner->proceedWithoutKnowing(std::move(unknown));
    }
    void showLeft(MountActivity left) override { m_inner->showLeft(left); }
    bool cancelled() const override { return m_inner->cancelled(); }
    void close() override { m_inner->close(); }

private:
    std::shared_ptr<UnmountWait> m_inner;
};

// One entry reads "remote: -> X:", and several are joined with commas; an empty list gives an
// empty string.
QString mountsText(const QList<MountPoint>& mounts)
{
    QStringList names;
    for (const MountPoint& point : mounts)
        names << point.fs + QStringLiteral(" -> ") + point.mountPoint;
    return names.join(QStringLiteral(", "));
}

// Both parameters are taken by value because the caller does not await: the confirmation dialog
// and its closure can be gone while this still runs. There are three ways out: a cancelled unmount
// ends silently, a failed one ends with an error dialog, and in both the restart is never called;
// otherwise the restart runs and its result is shown.
QCoro::Task<void> restartAndTell(RestartEngine restart, SettingsState s)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    // The mounts of the engine go with it: they are unmounted first, once what was written to
    // them has reached the remotes, so that none is left dead.
    const QList<MountPoint> mounts = co_await ownEngineMounts();
    if (!mounts.isEmpty()) {
        // The dialogs from here on hang on scaffoldContext(), since the confirmation dialog has
        // been accepted and deletes itself.
        auto wait = std::make_shared<RestartUnmountWait>(unmountWaitIn(scaffoldContext(), l10n.unmountAll()));
        const UnmountResult unmounted = co_await MountController::instance().unmountAll(
            &platform::systemMountHost(), wait, ViewRef::global());
        if (unmounted.outcome == UnmountOutcome::cancelled)
            co_return;
        if (unmounted.outcome == UnmountOutcome::failed) {
            EngineStartNotes notes;
            notes.failure =
                l10n.unmountAllFailed() +
                (unmounted.reason.isEmpty() ? QString() : QStringLiteral(": ") + unmounted.reason);
            // True because the restart has not been called at this point, so the unmount failure
            // leaves the engine as it was.
            notes.previousKept = true;
            CustomDialog* alert = showAlertDialog(l10n.ok(), engineStartFailureText(notes, true),
                                                  scaffoldContext(), l10n.error());
            alert->setObjectName(QStringLiteral("restartFailedDialog"));
            co_return;
        }
    }
    // Reached only with no mounts listed, or after an unmount that was neither cancelled nor
    // failed. The values come from the copy made when the dialog opened, so edits made since then
    // are not part of this restart.
    const bool restarted =
        co_await restart(s.rcloneLogEnabled, restartLogFilePath(s.rcloneLogFolder, s.rcloneLogFileName),
                         rcloneLogLevelLabel(s.rcloneLogLevel), s.rcloneGlobalFlags,
                         s.localRcloneConfigLocation, s.localRcloneLocation);
    // The engine's own words when it refused, and what a start that worked did otherwise than
    // the settings say.
    const EngineStartNotes notes = EmbeddedRcloneManager::instance().startNotes().state();
    QString message;
    if (restarted) {
        message = l10n.rcloneRestarted();
        const QStringList notices = engineStartNotices(notes);
        if (!notices.isEmpty())
            message += QStringLiteral("\n\n") + notices.join(QStringLiteral("\n"));
    } else {
        // Falls back to the general message when the engine left no words of its own.
        message =
            notes.failure.isEmpty() ? l10n.failedToRestartRclone() : engineStartFailureText(notes, true);
    }
    CustomDialog* alert = restarted ? showAlertDialog(l10n.ok(), message, scaffoldContext(), l10n.success())
                                    : showAlertDialog(l10n.ok(), message, scaffoldContext(), l10n.error());
    alert->setObjectName(restarted ? QStringLiteral("rcloneRestartedDialog")
                                   : QStringLiteral("restartFailedDialog"));
}

// Names the engine's active mounts under the warning, once the engine has listed them.
QCoro::Task<void> nameActiveMounts(QPointer<QLabel> label)
{
    const QList<MountPoint> mounts = co_await ownEngineMounts();
    // The dialog may have been closed while the engine was listing, which deletes the label and
    // clears the QPointer, so it is tested after the await. With no mounts the label stays hidden.
    if (!label || mounts.isEmpty())
        co_return;
    label->setText(AppLocalizations::current().restartUnmountsMounts(mountsText(mounts)));
    label->show();
}

} // namespace

// Opens the warning without blocking and returns the dialog, which deletes itself on closing, so a
// caller must not use the pointer after that. A null context falls back to scaffoldContext().
CustomDialog* confirmRestartRcloneDialog(QWidget* context, SettingsController& settings,
                                         RestartEngine restart)
{
    const SettingsState state = settings.state(); // what the restart uses, whatever is typed later
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* text = new QLabel(l10n.confirmRestartRclone());
    text->setWordWrap(true);
    text->setMaximumWidth(520);
    auto* cancel = new QPushButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new QPushButton(l10n.proceed());
    proceed->setObjectName(QStringLiteral("proceedButton"));
    ModalBarrierDialog::markDefaultButton(proceed);
    for (QPushButton* b : {cancel, proceed}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
    }
    // The warning and, once listed, the mounts the restart takes away first.
    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(text);
    auto* mounts = new QLabel(content);
    mounts->setObjectName(QStringLiteral("restartMountsLabel"));
    mounts->setWordWrap(true);
    mounts->setMaximumWidth(520);
    mounts->hide();
    lines->addWidget(mounts);
    auto* dialog =
        new CustomDialog(l10n.warning(), content, {cancel, proceed},
                         CustomDialogFrame::kDefaultContentSpacing, context ? context : scaffoldContext());
    dialog->setObjectName(QStringLiteral("confirmRestartDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The state and the restart function are captured by value, so nothing here refers to the
    // settings controller. restartAndTell takes its own copies in turn and outlives both dialog
    // and closure; QCoro starts a task at once and lets it run on after the returned task object
    // is dropped.
    QObject::connect(proceed, &QPushButton::clicked, dialog, [dialog, state, restart] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_confirm_restart_rclone"));
        dialog->accept();
        restartAndTell(restart, state); // not awaited: the settings stay usable meanwhile
    });
    dialog->open();
    // Started after open() and not awaited, so the warning appears at once even if the engine is
    // slow to list its mounts.
    nameActiveMounts(mounts);
    return dialog;
}

// Creates the widgets with empty texts and leaves the wording to retranslate and the changing
// values to redraw. The settings controller is held by reference and must outlive the section. The
// row callbacks capture this, which holds because the rows are children of the section.
EmbeddedRcloneSection::EmbeddedRcloneSection(SettingsController& settings,
                                             std::shared_ptr<FilePickDialogs> pickers, RestartEngine restart,
                                             QWidget* parent)
    : QWidget(parent), m_settings(settings), m_restart(std::move(restart))
{
    setObjectName(QStringLiteral("embeddedRcloneSection"));
    const SettingsState& s = settings.state();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_title = makeSectionTitle(this);
    column->addWidget(m_title);

    m_killWithApp = new QCheckBox(this);
    m_killWithApp->setObjectName(QStringLiteral("killRcloneWithAppBox"));
    // toggled also fires when code changes the box, which is why redraw blocks its signals.
    connect(m_killWithApp, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.updateKillRcloneWithApp(on); });
    column->addWidget(m_killWithApp);
    m_logEnabled = new QCheckBox(this);
    m_logEnabled->setObjectName(QStringLiteral("rcloneLogEnabledBox"));
    connect(m_logEnabled, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.updateRcloneLogEnabled(on); });
    column->addWidget(m_logEnabled);

    m_logFolder = new LocationRow(
        QString(), s.rcloneLogFolder, PickKind::folder,
        [this](const QString& v) { m_settings.updateRcloneLogFolder(v); }, pickers, this);
    m_logFolder->setObjectName(QStringLiteral("rcloneLogFolderRow"));
    column->addWidget(m_logFolder);
    m_logFileName = new LocationRow(
        QString(), s.rcloneLogFileName, PickKind::none,
        [this](const QString& v) { m_settings.updateRcloneLogFileName(v); }, pickers, this);
    m_logFileName->setObjectName(QStringLiteral("rcloneLogFileNameRow"));
    column->addWidget(m_logFileName);

    auto* levelRow = new QHBoxLayout;
    m_logLevelLabel = new QLabel(this);
    m_logLevel = new QComboBox(this);
    m_logLevel->setObjectName(QStringLiteral("rcloneLogLevelList"));
    // The items stand in the order of kRcloneLogLevels, and both the handler below and redraw
    // convert between index and level by that order. Sorting the box or adding an item of another
    // kind would store the wrong level.
    for (RcloneLogLevel level : kRcloneLogLevels)
        m_logLevel->addItem(rcloneLogLevelLabel(level));
    // activated fires on a choice by the user and not on setCurrentIndex, so redrawing does not
    // write the level back.
    connect(m_logLevel, &QComboBox::activated, this,
            [this](int index) { m_settings.updateRcloneLogLevel(kRcloneLogLevels.value(index)); });
    levelRow->addWidget(m_logLevelLabel);
    levelRow->addWidget(m_logLevel);
    levelRow->addStretch(1);
    column->addLayout(levelRow);

    m_globalFlags = new TextInputRow(
        QString(), QString(), s.rcloneGlobalFlags, false,
        [this](const QString& v) { m_settings.updateRcloneGlobalFlags(v); }, this);
    m_globalFlags->setObjectName(QStringLiteral("globalFlagsRow"));
    column->addWidget(m_globalFlags);
    // The flags the running engine was started without, and why.
    m_flagsNote = new QLabel(this);
    m_flagsNote->setObjectName(QStringLiteral("globalFlagsNote"));
    m_flagsNote->setWordWrap(true);
    m_flagsNote->setTextFormat(Qt::PlainText);
    column->addWidget(m_flagsNote);
    m_password = new TextInputRow(
        QString(), QString(), s.rcloneConfigPassword, true,
        [this](const QString& v) { m_settings.updateRcloneConfigPassword(v); }, this);
    m_password->setObjectName(QStringLiteral("rcloneConfigPasswordRow"));
    column->addWidget(m_password);
    m_passwordCommand = s.rcloneConfigPasswordCommand;

    auto* restartRow = new QHBoxLayout;
    restartRow->addStretch(1);
    auto* restartButton = new CustomFilledButton(
        QString(),
        [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_restart_rclone"));
            confirmRestartRcloneDialog(this, m_settings, m_restart);
        },
        this);
    restartButton->setObjectName(QStringLiteral("restartRcloneButton"));
    m_restartButton = restartButton;
    restartRow->addWidget(restartButton);
    column->addLayout(restartRow);

    // Both calls touch nearly all the widgets above, so they come after the last one is created.
    // The connections follow, with this as context, so they end with the section.
    retranslate();
    redraw();
    connect(&settings, &NotifierBase::changed, this, &EmbeddedRcloneSection::redraw);
    // A start can change the notes without any change in the settings, so the note under the flags
    // listens to them separately.
    connect(&EmbeddedRcloneManager::instance().startNotes(), &NotifierBase::changed, this,
            &EmbeddedRcloneSection::showFlagsNote);
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this,
            &EmbeddedRcloneSection::retranslate);
}

void EmbeddedRcloneSection::retranslate()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_title->setText(l10n.embeddedRclone());
    m_killWithApp->setText(l10n.stopRcloneWithApp());
    m_logEnabled->setText(l10n.embeddedRcloneLogEnabled());
    m_logFolder->setLabel(l10n.rcloneLogFolder());
    m_logFolder->setBrowseText(l10n.browse());
    m_logFileName->setLabel(l10n.logFileName());
    m_logLevelLabel->setText(l10n.embeddedRcloneLogLevel());
    // The description gets a second line with the default flags as the example, built from the
    // constant so that the two cannot differ.
    m_globalFlags->setLabel(l10n.globalFlag(), l10n.globalFlagDescription() + QStringLiteral("\n") +
                                                   l10n.example() + QStringLiteral(": ") +
                                                   kDefaultRcloneGlobalFlags);
    m_password->setLabel(l10n.rcloneConfigPassword(), l10n.rcloneConfigPasswordDescription());
    // The member has a more general type; the cast holds because the constructor stores a
    // CustomFilledButton in it.
    static_cast<CustomFilledButton*>(m_restartButton)->setText(l10n.restartRclone());
    // The note is put together from translated text, so it is built again here and not only when
    // the start notes change.
    showFlagsNote();
}

void EmbeddedRcloneSection::showFlagsNote()
{
    const QString note = leftOffFlagsText(EmbeddedRcloneManager::instance().startNotes().state());
    m_flagsNote->setText(note);
    // An empty note hides the label, so it takes no room in the column.
    m_flagsNote->setVisible(!note.isEmpty());
}

void EmbeddedRcloneSection::redraw()
{
    const SettingsState& s = m_settings.state();
    {
        // Without the blockers, setChecked would emit toggled and the handlers would write to the
        // settings in the middle of their own change notice. The braces end the blocking right
        // after the three controls are set.
        const QSignalBlocker a(m_killWithApp), b(m_logEnabled), c(m_logLevel);
        m_killWithApp->setChecked(s.killRcloneWithApp);
        m_logEnabled->setChecked(s.rcloneLogEnabled);
        // A level missing from the list gives -1, which leaves the box with nothing selected.
        m_logLevel->setCurrentIndex(static_cast<int>(kRcloneLogLevels.indexOf(s.rcloneLogLevel)));
    }
    // Switching the log off only disables these controls: the folder, name and level stay stored,
    // and a restart still passes them along with the disabled flag.
    m_logFolder->setRowEnabled(s.rcloneLogEnabled);
    m_logFileName->setRowEnabled(s.rcloneLogEnabled);
    m_logLevel->setEnabled(s.rcloneLogEnabled);
    m_logLevelLabel->setEnabled(s.rcloneLogEnabled);
    // The stored flags and password come back into their fields (the log folder and file name
    // keep their own texts); a text still being typed is left alone.
    m_globalFlags->showStored(s.rcloneGlobalFlags);
    m_password->showStored(s.rcloneConfigPassword);
    m_passwordCommand = s.rcloneConfigPasswordCommand;
}
