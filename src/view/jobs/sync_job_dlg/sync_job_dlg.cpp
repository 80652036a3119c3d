/*
 * Builds the form that sets up a sync job, leads the user through its steps and turns its contents
 * into options JSON to save, run or dry-run. SyncJobState keeps its state in m_values: setValues
 * pushes it into the widgets and values() reads the widgets back over it, so saving and running
 * start from values(). Changes of step or side end in refresh(), which derives from that state
 * what is visible and enabled. Loading, saving and choosing a folder are coroutines that can
 * outlast their caller, so they hold the form through a QPointer. SyncJobDlg wraps the form in a
 * dialog that closes when the form emits closeRequested.
 */
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"

#include "controller/connection_controller.h"
#include "controller/jobs/job_run.h"
#include "controller/task_scheduler.h"
#include "l10n/app_localizations.h"
#include "model/job_config.h"
#include "model/theme_style.h"
#include "util/dprint.h"
#include "util/engine_duration.h"
#include "util/ordered_json.h"
#include "util/rclone_path.h"
#include "util/schedule_util.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/elided_label.h"
#include "view/dlg_util.h"
#include "view/explorer/browse_remote_folder_dialog.h"
#include "view/explorer/remote_icon.h"
#include "view/jobs/dry_run_dlg.h"
#include "view/jobs/sync_job_dlg/filter_tree_view.h"
#include "view/jobs/sync_job_dlg/step_indicator.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Takes off one colon at most: "disk:" becomes "disk", and a name without one comes back
// unchanged.
QString withoutTrailingColon(QString name)
{
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

// Removes blanks inside the text as well as around it, so " 1, 2 " becomes "1,2".
QString withoutBlanks(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

OrderedJsonArray textArray(const QStringList& texts)
{
    OrderedJsonArray a;
    for (const QString& t : texts)
        a.append(t);
    return a;
}

} // namespace

// The label has no parent yet; the layout it is added to gives it one. The grey goes into the
// label's own palette, so no other widget is affected.
QLabel* SyncJobState::smallLabel(const QString& text, bool grey)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont f = currentAppTheme().textTheme.bodySmall;
    label->setFont(f);
    if (grey) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(Qt::gray));
        label->setPalette(p);
    }
    return label;
}

// The job name keeps letters, digits, "_", "-", blanks and parentheses, at most 80.
QString SyncJobState::filteredJobName(const QString& text)
{
    // Static, so the pattern is compiled once and not on each keystroke. Characters are tested one
    // by one and the cut comes last, so rejected characters do not count towards the 80: "a/b:c"
    // gives "abc".
    static const QRegularExpression allowed(QStringLiteral("[a-zA-Z0-9_\\-\\s\\(\\)]"));
    QString out;
    for (const QChar c : text)
        if (allowed.match(QString(c)).hasMatch())
            out += c;
    return out.left(80);
}

// saveJob sends this text as the job_type of its usage event, so changing a string changes what is
// recorded there.
QString syncJobDlgTypeText(SyncJobDlgType type)
{
    switch (type) {
    case SyncJobDlgType::add:
        return QStringLiteral("SyncJobDlgType.add");
    case SyncJobDlgType::edit:
        return QStringLiteral("SyncJobDlgType.edit");
    case SyncJobDlgType::standalone:
        return QStringLiteral("SyncJobDlgType.standalone");
    }
    return {};
}

std::optional<QString> buildConfigJson(const SyncJobValues& v, QString* error)
{
    // The options are checked as typed, before any number is read. On refusal the reason goes to
    // error, if the caller passed one, and no JSON is built.
    const QString refusal = jobOptionsRefusal(
        JobOptionTexts{v.transfers, v.multiThreadStreams, v.numEqualityCheckers, v.retries, v.maxSize,
                       v.maxSizeEnabled, v.maxAge, v.maxAgeEnabled, v.maxDepth, v.maxDepthEnabled},
        AppLocalizations::current());
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return std::nullopt;
    }
    // The refusal check above has already vetted these four texts, so the results of readBounded
    // are not looked at again. They are written as JSON numbers, while maxSize, maxAge and
    // maxDepth stay text.
    int transfers = 0, streams = 0, checkers = 0, retries = 0;
    readBounded(v.transfers, kTransfersBounds, &transfers);
    readBounded(v.multiThreadStreams, kMultiThreadStreamsBounds, &streams);
    readBounded(v.numEqualityCheckers, kCheckersBounds, &checkers);
    readBounded(v.retries, kRetriesBounds, &retries);

    // A side not chosen yet is written as JSON null, not as an empty string.
    const auto remote = [](const QString& r) { return r.isEmpty() ? QJsonValue() : QJsonValue(r); };
    OrderedJsonObject o;
    o.insert(QStringLiteral("source"), remote(v.srcRemote))
        .insert(QStringLiteral("sourcePath"), v.srcPath)
        .insert(QStringLiteral("target"), remote(v.dstRemote))
        .insert(QStringLiteral("targetPath"), v.dstPath)
        .insert(QStringLiteral("syncDirection"), v.syncDirection)
        .insert(QStringLiteral("createEmptyDir"), v.createEmptyDir)
        .insert(QStringLiteral("transfers"), transfers)
        .insert(QStringLiteral("multiThreadStreams"), streams)
        .insert(QStringLiteral("numEqualityCheckers"), checkers)
        .insert(QStringLiteral("resyncEnabled"), v.resyncEnabled)
        .insert(QStringLiteral("checkSumEnabled"), v.checkSumEnabled)
        .insert(QStringLiteral("forceSync"), v.forceSync)
        .insert(QStringLiteral("retries"), retries)
        .insert(QStringLiteral("maxSize"), v.maxSize)
        .insert(QStringLiteral("maxSizeEnabled"), v.maxSizeEnabled)
        .insert(QStringLiteral("maxAge"), v.maxAge)
        .insert(QStringLiteral("maxAgeEnabled"), v.maxAgeEnabled)
        .insert(QStringLiteral("maxDepth"), v.maxDepth)
        .insert(QStringLiteral("maxDepthEnabled"), v.maxDepthEnabled)
        .insert(QStringLiteral("excludeRules"), textArray(v.excludeRules))
        .insert(QStringLiteral("excludeRulesEnabled"), textArray(v.excludeRulesEnabled))
        .insert(QStringLiteral("enableScheduling"), v.enableScheduling)
        .insert(QStringLiteral("minutes"), withoutBlanks(v.minutes))
        .insert(QStringLiteral("hours"), withoutBlanks(v.hours))
        .insert(QStringLiteral("daysOfWeek"), withoutBlanks(v.daysOfWeek))
        .insert(QStringLiteral("daysOfMonth"), withoutBlanks(v.daysOfMonth))
        .insert(QStringLiteral("months"), withoutBlanks(v.months))
        // The dialog shows and takes the paths under a local-type remote as the disk's own.
        .insert(JobConfig::kLocalRemotePathsAbsolute, true)
        .insert(QStringLiteral("excludeRulesEnabledGroups"), textArray(v.excludeRulesEnabledGroups));
    return QString::fromUtf8(o.toJson());
}

// The main pair always comes first and the extra destinations follow in their order, so two extras
// give three jobs. performDryRun relies on this when it takes the first entry as the parent. All
// of them share one configJson, whose target is the main destination; the job's own fields carry
// the extra one.
QList<DryRunJob> dryRunJobsOf(const SyncJobValues& values, const QString& configJson)
{
    QList<DryRunJob> jobs{
        {values.srcRemote, values.srcPath, values.dstRemote, values.dstPath, values.type(), configJson}};
    for (const ExtraDestination& d : values.extraDestinations)
        jobs << DryRunJob{values.srcRemote, values.srcPath, d.remote, d.path, values.type(), configJson};
    return jobs;
}

void initializeTabInfo(SyncJobValues& values, int tabIndex)
{
    // The other side is the next view, wrapping round: with two views, tab 0 pairs with 1 and tab
    // 1 with 0. The count is at least 1 because a modulo by zero is undefined.
    const SyncItemsInfo& info = SyncItemsInfo::instance();
    const int count = std::max(1, info.viewCount);
    const SyncInfo current = info.syncInfoAt(tabIndex);
    const SyncInfo other = info.syncInfoAt((tabIndex + 1) % count);
    appLogDebug(QStringLiteral("currentTab.remoteName = ") + current.remoteName);
    appLogDebug(QStringLiteral("currentTab.path = ") + current.path);
    appLogDebug(QStringLiteral("otherTab.remoteName = ") + other.remoteName);
    appLogDebug(QStringLiteral("otherTab.path = ") + other.path);
    // A panel without a tab names no location: that side stays unchosen rather than taking the
    // other side's remote (a local source would otherwise sync onto the root "/").
    if (!current.remoteName.isEmpty())
        values.srcRemote = deleteColonInString(current.remoteName);
    if (!other.remoteName.isEmpty())
        values.dstRemote = deleteColonInString(other.remoteName);
    // The paths are taken over even when a side has no remote; the empty remote alone keeps
    // refresh() from enabling the actions.
    values.srcPath = addLeadingSlash(current.path);
    values.dstPath = addLeadingSlash(other.path);
}

SyncJobDlg::Start SyncJobDlg::standaloneStart(int tabIndex)
{
    // Pairs the views as initializeTabInfo does, but hands back the two locations instead of
    // filling in values, and leaves their paths as they are.
    const SyncItemsInfo& info = SyncItemsInfo::instance();
    const int count = std::max(1, info.viewCount);
    SyncInfo source = info.syncInfoAt(tabIndex);
    SyncInfo destination = info.syncInfoAt((tabIndex + 1) % count);
    source.remoteName = withoutTrailingColon(source.remoteName);
    destination.remoteName = withoutTrailingColon(destination.remoteName);
    return {source, destination};
}

DraggableDialog* SyncJobDlg::open(QWidget* context, SyncJobDlgType dlgType, std::function<void()> refreshJobs,
                                  int tabIndex, std::optional<Job> job)
{
    // The form is made without a parent and handed to the dialog. The empty braces leave all
    // collaborators unset, so the form's constructor fills in the real ones.
    auto* form = new SyncJobState(dlgType, tabIndex, std::move(refreshJobs), {}, std::move(job));
    QWidget* host = context ? context : scaffoldContext();
    auto* dialog = new DraggableDialog(form, 800, 610, host);
    dialog->setObjectName(QStringLiteral("syncJobDialog"));
    // The dialog deletes itself once closed, so the pointer returned below must not be kept beyond
    // that, except in a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // What the user typed is never lost to a stray click beside the form: with changes it closes
    // only through its own buttons.
    dialog->setDismissCheck(
        [form = QPointer<SyncJobState>(form)] { return !form || !form->hasUnsavedChanges(); });
    QObject::connect(form, &SyncJobState::closeRequested, dialog, &QDialog::reject);
    dialog->open();
    return dialog;
}

CustomDialog* SyncJobDlg::show(QWidget* context, SyncJobDlgType dlgType, std::function<void()> refreshJobs,
                               int tabIndex, std::optional<Job> job)
{
    // Opens the dialog without waiting for it. The result is always null; a caller that needs the
    // dialog itself uses open().
    open(context, dlgType, std::move(refreshJobs), tabIndex, std::move(job));
    return nullptr;
}

// ---- The form --------------------------------------------------------------------------------

SyncJobState::SyncJobState(SyncJobDlgType type, int tabIndex, std::function<void()> refreshJobs,
                           Collaborators collaborators, std::optional<Job> job, QWidget* parent)
    : QWidget(parent), m_type(type), m_tabIndex(tabIndex), m_refreshJobs(std::move(refreshJobs)),
      m_collaborators(std::move(collaborators)), m_job(std::move(job))
{
    // Has to be set before values() is called, which dereferences it to collect the custom rules.
    m_othersNode = attachOthersNode(clonedFilters());
    // Collaborators passed in are kept and only the empty ones get a default. The rest of the
    // class calls them without a check, and calling an empty std::function throws.
    if (!m_collaborators.save)
        m_collaborators.save = [](SyncJobSave save) { return saveSyncJob(std::move(save)); };
    if (!m_collaborators.run)
        m_collaborators.run = [](Job job) { runSync(std::move(job), ViewRef::global()); };
    setObjectName(QStringLiteral("syncJobForm"));
    setFixedSize(800, 610);
    setAutoFillBackground(true);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, currentAppTheme().dialogColor);
    setPalette(bg);
    if (!m_collaborators.browse) {
        // This lambda is a coroutine and captures nothing on purpose: captures live in the lambda
        // object, not in the coroutine frame, while the parameters are copied into the frame and
        // survive the wait. A dialog closed without a choice gives nullopt, which the callers
        // treat as "leave it as it was".
        m_collaborators.browse = [](QWidget* parent, SyncInfo start) -> QCoro::Task<std::optional<SyncInfo>> {
            const FileItemPtr item = co_await BrowseRemoteFolderDialog::show(
                parent, BrowseRemoteFolderDialog::Config{start.remoteName, start.path, std::nullopt, false});
            if (!item)
                co_return std::nullopt;
            co_return SyncInfo{deleteColonInString(item->Remote.value_or(QString())), item->Path};
        };
    }
    if (!m_collaborators.dryRunPresenter)
        m_collaborators.dryRunPresenter = [](QWidget* context) { return makeDryRunPresenter(context); };

    // A standalone dialog has no scheduling step. Its page is still built below, because setValues
    // updates the scheduling widget for every type, but goToStep and next stop at m_stepCount and
    // never show it.
    m_stepCount = type == SyncJobDlgType::standalone ? 3 : 4;
    // An edited job takes its name and sides from loadJobData instead. The default name uses only
    // characters that filteredJobName keeps.
    if (type != SyncJobDlgType::edit) {
        m_values.jobName =
            QStringLiteral("Job_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        initializeTabInfo(m_values, tabIndex);
    }
    const QDate today = QDate::currentDate(); // read once: two reads may straddle a new year
    // The preview opens on this month and the next two, so November gives November, December and
    // January of the next year. Counting from the first of the month matters: addMonths from a
    // 31st would be clamped to the end of a shorter month.
    const QDate firstOfMonth(today.year(), today.month(), 1);
    for (int i = 0; i < 3; ++i)
        m_preview.months << QDateTime(firstOfMonth.addMonths(i), QTime(0, 0));

    const AppLocalizations& l10n = AppLocalizations::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(6);
    column->addWidget(buildTitle());
    auto* note = smallLabel(QStringLiteral("* ") + l10n.changeConfirmedFields());
    note->setObjectName(QStringLiteral("changeConfirmedFields"));
    auto* noteRow = new QHBoxLayout;
    noteRow->addStretch(2);
    noteRow->addWidget(note, 6);
    column->addLayout(noteRow);

    auto* body = new QHBoxLayout;
    auto* steps = new QVBoxLayout;
    steps->setSpacing(0);
    const QStringList titles{l10n.configureStorage(), l10n.advancedSettings(), l10n.filteringSettings(),
                             l10n.scheduling()};
    // Steps are numbered from 1 for the user and in m_currentStep, but from 0 in titles,
    // m_indicators and m_visited. Capturing i by value gives each indicator its own target.
    for (int i = 0; i < m_stepCount; ++i) {
        auto* indicator = new StepIndicator(i + 1, titles[i], [this, i] { goToStep(i + 1); });
        m_indicators << indicator;
        steps->addWidget(indicator);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(currentAppTheme().dividerColor.name()));
        steps->addWidget(divider);
    }
    steps->addStretch(1);
    body->addLayout(steps, 2);
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("syncJobPages"));
    // Also records the scroll area in m_scrolls, which resetScroll walks. The scheduling page is
    // added without it and so is not affected by resetScroll.
    const auto scrolled = [this](QWidget* page) {
        auto* scroll = new QScrollArea;
        scroll->setWidget(page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        m_scrolls << scroll;
        return scroll;
    };
    // The order of these pages must match the titles, since refresh() turns the step number
    // straight into a page index.
    m_pages->addWidget(scrolled(buildStorage()));
    m_pages->addWidget(scrolled(buildAdvanced()));
    m_pages->addWidget(scrolled(buildFilters()));
    m_pages->addWidget(buildScheduling());
    m_pages->setFixedHeight(480);
    body->addWidget(m_pages, 6);
    column->addLayout(body, 1);
    column->addWidget(buildActions());
    // Needs all the widgets above to exist. The snapshot is read back through values() rather than
    // copied from m_values, so it holds the texts as the widgets return them, with maxAge trimmed
    // and the rules taken from the filter tree.
    setValues(m_values);
    m_openedWith = values();
    // The coroutine starts running at once. A job without extra destinations is loaded completely
    // before this constructor returns; one with them finishes later, while the form is already in
    // use.
    if (type == SyncJobDlgType::edit)
        loadJobData(m_job);
}

SyncJobValues SyncJobState::values() const
{
    // Starts from m_values because the remotes, paths, extra destinations and the scheduling
    // switch are not read from a widget here. Everything assigned below overrides the stored
    // value, so typed text counts even if it was never copied into m_values.
    SyncJobValues v = m_values;
    v.jobName = m_jobName->text();
    v.syncDirection = m_twoWay->isChecked() ? 1 : 0;
    v.createEmptyDir = m_createEmptyDir->isChecked();
    v.transfers = m_transfers->text();
    v.multiThreadStreams = m_multiThreadStreams->text();
    v.numEqualityCheckers = m_checkers->text();
    v.retries = m_retries->text();
    v.checkSumEnabled = m_checksum->isChecked();
    v.resyncEnabled = m_resync->isChecked();
    v.forceSync = m_force->isChecked();
    v.maxSize = m_maxSize->text();
    v.maxSizeEnabled = m_maxSizeOn->isChecked();
    v.maxAge = m_maxAge->text().trimmed();
    v.maxAgeEnabled = m_maxAgeOn->isChecked();
    v.maxDepth = m_maxDepth->text();
    v.maxDepthEnabled = m_maxDepthOn->isChecked();
    v.minutes = m_minutes->text();
    v.hours = m_hours->text();
    v.daysOfWeek = m_daysOfWeek->text();
    v.daysOfMonth = m_daysOfMonth->text();
    v.months = m_months->text();
    // The filter rules come from the filter tree, not from m_values, and setValues does not write
    // them back. Code that loads rules has to change the tree itself, as loadJobData does.
    v.excludeRules = customRules(*m_othersNode);
    v.excludeRulesEnabled = getEnabledFilterRules(clonedFilters());
    v.excludeRulesEnabledGroups = getEnabledFilterRuleGroups(clonedFilters());
    return v;
}

void SyncJobState::setValues(const SyncJobValues& v)
{
    // Comes first because refresh() at the end reads the remotes and extra destinations from
    // m_values, not from v.
    m_values = v;
    m_jobName->setText(v.jobName);
    (v.syncDirection == 1 ? m_twoWay : m_oneWay)->setChecked(true);
    m_createEmptyDir->setChecked(v.createEmptyDir);
    m_transfers->setText(v.transfers);
    m_multiThreadStreams->setText(v.multiThreadStreams);
    m_checkers->setText(v.numEqualityCheckers);
    m_retries->setText(v.retries);
    m_checksum->setChecked(v.checkSumEnabled);
    m_resync->setChecked(v.resyncEnabled);
    m_force->setChecked(v.forceSync);
    m_maxSize->setText(v.maxSize);
    m_maxSizeOn->setChecked(v.maxSizeEnabled);
    m_maxAge->setText(v.maxAge);
    m_maxAgeOn->setChecked(v.maxAgeEnabled);
    m_maxDepth->setText(v.maxDepth);
    m_maxDepthOn->setChecked(v.maxDepthEnabled);
    m_minutes->setText(v.minutes);
    m_hours->setText(v.hours);
    m_daysOfWeek->setText(v.daysOfWeek);
    m_daysOfMonth->setText(v.daysOfMonth);
    m_months->setText(v.months);
    // Passes on the preview as it stands; new schedule texts do not recompute it. That takes a
    // call to previewSchedule.
    m_scheduling->update(v.enableScheduling, m_preview);
    rebuildDestinations();
    refresh();
}

void SyncJobState::refresh()
{
    // Works only from the current state, so it can be called at any time and as often as needed,
    // but anything that changes a step, a side or the direction has to call it for the buttons to
    // follow.
    const AppLocalizations& l10n = AppLocalizations::current();
    const bool twoWay = m_twoWay->isChecked();
    // Extra destinations exist only one-way.
    m_twoWay->setEnabled(m_values.extraDestinations.isEmpty());
    // The other half of the rule above: with an extra destination two-way cannot be chosen, and
    // with two-way chosen no destination can be added, so the two never meet through the form.
    m_addDestination->setEnabled(!twoWay);
    m_notice->setText(twoWay ? l10n.noticeBisync() : l10n.noticeSync());
    m_resyncRow->setVisible(twoWay);
    m_forceRow->setVisible(twoWay);
    for (int i = 0; i < m_indicators.size(); ++i)
        m_indicators[i]->setState(i + 1 == m_currentStep, m_visited[i]);
    m_pages->setCurrentIndex(m_currentStep - 1);
    m_previous->setEnabled(m_currentStep > 1);
    // The last step swaps Next for Save and Run: that is step 3 in a standalone dialog and step 4
    // in the others.
    const bool last = m_currentStep == m_stepCount;
    m_next->setVisible(!last);
    // Nothing runs, dry-runs or is saved until both sides are chosen.
    const bool bothSides = !m_values.srcRemote.isEmpty() && !m_values.dstRemote.isEmpty();
    m_dryRun->setEnabled(bothSides);
    if (QPushButton* saveToJobs = button(QStringLiteral("saveToJobs")))
        saveToJobs->setEnabled(bothSides);
    // The dialog may have been built without this button. After a failed load it stays disabled,
    // so that a stored job whose options could not be read is not overwritten with the form's
    // defaults.
    if (m_save) {
        m_save->setVisible(last);
        m_save->setEnabled(!m_loadFailed && bothSides);
    }
    if (m_run) {
        m_run->setVisible(last);
        m_run->setEnabled(bothSides);
    }
}

void SyncJobState::resetScroll()
{
    for (QScrollArea* s : m_scrolls)
        s->verticalScrollBar()->setValue(0);
}

void SyncJobState::goToStep(int step)
{
    // A step outside 1 to m_stepCount is ignored, which also keeps the index into m_visited in
    // range. A jump marks the step it arrives at, whereas next() marks the step it leaves.
    if (step < 1 || step > m_stepCount)
        return;
    m_currentStep = step;
    m_visited[step - 1] = true;
    resetScroll();
    refresh();
}

void SyncJobState::next()
{
    if (m_currentStep >= m_stepCount)
        return;
    m_visited[m_currentStep - 1] = true;
    // Leaving step 2 marks step 3 as visited too, so it keeps the visited look if the user then
    // goes back. Index 2 is valid for every type, as there are at least three steps.
    if (m_currentStep == 2)
        m_visited[2] = true;
    ++m_currentStep;
    resetScroll();
    refresh();
}

void SyncJobState::previous()
{
    if (m_currentStep <= 1)
        return;
    // Leaves m_visited alone, so going back does not change which steps count as visited.
    --m_currentStep;
    resetScroll();
    refresh();
}

QCoro::Task<void> SyncJobState::selectFolder(int which, int extraIndex)
{
    // The value of which selects the side: 0 is the source, 1 the main destination, and anything
    // else the extra destination at extraIndex. The starting location is copied before the wait,
    // since the form can change or go away while the folder dialog is open.
    QPointer<SyncJobState> self(this);
    SyncInfo start;
    if (which == 0)
        start = {m_values.srcRemote, m_values.srcPath};
    else if (which == 1)
        start = {m_values.dstRemote, m_values.dstPath};
    else if (extraIndex < m_values.extraDestinations.size())
        start = {m_values.extraDestinations[extraIndex].remote, m_values.extraDestinations[extraIndex].path};
    const std::optional<SyncInfo> chosen = co_await m_collaborators.browse(window(), start);
    // A destroyed form or a cancelled choice ends here, before any member is touched.
    if (!self || !chosen)
        co_return;
    // Takes in what was typed before the new location is stored, so m_values is up to date as a
    // whole.
    m_values = values();
    const QString path = addLeadingSlash(chosen->path);
    if (which == 0) {
        m_values.srcRemote = chosen->remoteName;
        m_values.srcPath = path;
    } else if (which == 1) {
        m_values.dstRemote = chosen->remoteName;
        m_values.dstPath = path;
    } else {
        // The first entry of this location takes the choice.
        for (ExtraDestination& d : m_values.extraDestinations) {
            if (d.remote == start.remoteName && d.path == start.path) {
                d.remote = chosen->remoteName;
                d.path = path;
                break;
            }
        }
    }
    rebuildDestinations();
    refresh();
}

QCoro::Task<void> SyncJobState::addDestination()
{
    QPointer<SyncJobState> self(this);
    const std::optional<SyncInfo> chosen = co_await m_collaborators.browse(window(), SyncInfo{});
    // A choice without a remote names no destination and is dropped, like a cancelled one.
    if (!self || !chosen || chosen->remoteName.isEmpty())
        co_return;
    m_values = values();
    // The nullopt marks a destination that has no stored child job behind it yet.
    m_values.extraDestinations << ExtraDestination{chosen->remoteName, addLeadingSlash(chosen->path),
                                                   std::nullopt};
    rebuildDestinations();
    refresh();
}

bool SyncJobState::validateSchedulingInputValues(bool warning)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    // The order of both arrays must match the argument order of firstUnreadableScheduleField and
    // the entries of scheduleFieldBounds, since one index is used for all of them.
    QLineEdit* const fields[5] = {m_minutes, m_hours, m_daysOfWeek, m_daysOfMonth, m_months};
    const QString labels[5] = {l10n.schedulingMinute(), l10n.schedulingHour(), l10n.schedulingDayOfWeek(),
                               l10n.schedulingDayOfMonth(), l10n.schedulingMonth()};
    // One filled field is enough for a schedule; five empty ones make the result false. The blanks
    // are removed in the fields themselves, so the user sees "1, 2" turn into "1,2".
    bool any = false;
    for (QLineEdit* f : fields) {
        f->setText(withoutBlanks(f->text()));
        any = any || !f->text().isEmpty();
    }
    // A field the scheduler could not read is named; its text stays for the user to mend.
    const std::optional<int> wrong = firstUnreadableScheduleField(
        fields[0]->text(), fields[1]->text(), fields[2]->text(), fields[3]->text(), fields[4]->text());
    // An unreadable field makes the result false whether or not a warning is wanted. Without one
    // nothing is shown and the focus stays put, which loadJobData uses to test a stored schedule
    // quietly.
    if (wrong) {
        if (warning) {
            const ScheduleFieldBounds& bounds = scheduleFieldBounds()[*wrong];
            fields[*wrong]->setFocus();
            showAlertDialog(
                l10n.ok(),
                l10n.schedulingFieldInvalid(labels[*wrong], fields[*wrong]->text(), bounds.min, bounds.max),
                window(), l10n.scheduling());
        }
        return false;
    }
    if (!any && warning)
        showAlertDialog(QStringLiteral("OK"), l10n.schedulingPleaseEnterValidValuesForScheduling(), window(),
                        l10n.scheduling());
    return any;
}

void SyncJobState::previewSchedule()
{
    const SyncJobValues v = values();
    // With no schedule at all the earlier preview is left standing.
    if (v.minutes.isEmpty() && v.hours.isEmpty() && v.daysOfWeek.isEmpty() && v.daysOfMonth.isEmpty() &&
        v.months.isEmpty())
        return;
    // The order matters: setRunTimes replaces the list of months, selectMonth reads its first
    // entry to focus a day, and only then is the widget given the finished preview.
    m_preview.setRunTimes(getNextRunTimes(v.minutes, v.hours, v.daysOfWeek, v.daysOfMonth, v.months, 3));
    selectMonth(0);
    m_scheduling->update(m_values.enableScheduling, m_preview);
}

void SyncJobState::selectMonth(int index)
{
    // Only changes the preview data; the caller has to update the widget. With an index outside
    // the months, for example 0 on an empty list, the focused day stays as it was.
    m_preview.selectedMonth = index;
    if (index >= 0 && index < m_preview.months.size())
        m_preview.focusedDay = m_preview.months[index].date();
}

void SyncJobState::showErrorDialog(const QString& message)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    showAlertDialog(l10n.ok(), message, window(), l10n.error());
}

bool SyncJobState::performDryRun()
{
    // The result says whether a dry run was started, not how it went. Refused options are
    // explained in a dialog, while a missing side just gives false, as refresh() keeps the button
    // disabled in that state.
    const SyncJobValues v = values();
    QString error;
    const std::optional<QString> config = buildConfigJson(v, &error);
    if (!config) {
        showErrorDialog(error);
        return false;
    }
    if (v.srcRemote.isEmpty() || v.dstRemote.isEmpty())
        return false;
    // The main pair is split off as the parent, and what remains are the extra destinations,
    // possibly none.
    QList<DryRunJob> jobs = dryRunJobsOf(v, *config);
    const DryRunJob parent = jobs.takeFirst();
    dryRunSync(m_collaborators.dryRunPresenter(window()), ViewRef::global(), parent, jobs);
    return true;
}

QPushButton* SyncJobState::button(const QString& objectName) const
{
    // Searches all descendants and gives null if there is no such button, which refresh() relies
    // on for the button that not every form needs to have.
    return findChild<QPushButton*>(objectName);
}

QWidget* SyncJobState::page(int step) const
{
    // Takes the step number counted from 1; the stack gives null for an index it does not have.
    return m_pages->widget(step - 1);
}

QLineEdit* SyncJobState::field(const QString& objectName) const
{
    return findChild<QLineEdit*>(objectName);
}

// ---- Loading, saving and running ------------------------------------------------------------

QCoro::Task<void> SyncJobState::loadJobData(std::optional<Job> job)
{
    // The job is a parameter by value, so it lives in the coroutine frame and remains valid across
    // the waits below.
    QPointer<SyncJobState> self(this);
    // Uses the form's members, so after a wait it may be called only once self has been checked.
    // Setting m_loadFailed before refresh() is what disables Save.
    const auto fail = [&](const QString& error) {
        appLogDebug(QStringLiteral("Error loading job data: ") + error);
        m_loadFailed = true;
        refresh();
        showErrorDialog(QStringLiteral("Error loading job data: ") + error);
    };
    if (!job || job->isEmpty()) {
        appLogDebug(QStringLiteral("Job is null"));
        fail(QStringLiteral("Job is null"));
        co_return;
    }
    const QString text = job->configJson.valueOr(QString());
    appLogDebug(QStringLiteral("configJson: ") + text);
    // Text that is not a JSON object leaves error empty, and the general message below is used;
    // otherwise the parser's own reason is shown.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QString error;
    const std::optional<JobConfig> config =
        doc.isObject() ? JobConfig::fromJson(doc.object(), &error) : std::nullopt;
    if (!config) {
        fail(error.isEmpty() ? QStringLiteral("the job's options cannot be read") : error);
        co_return;
    }
    // Everything is gathered in v first and reaches the widgets in one go through setValues, after
    // the last wait.
    SyncJobValues v = m_values;
    v.jobName = job->title.valueOr(QString());
    v.srcRemote = config->source;
    v.srcPath = config->sourcePath;
    v.dstRemote = config->target;
    v.dstPath = config->targetPath;
    // Any direction other than 0 counts as two-way, so a stored 2 is loaded as 1.
    v.syncDirection = config->syncDirection == 0 ? 0 : 1;
    v.createEmptyDir = config->createEmptyDir;
    v.transfers = QString::number(config->transfers);
    v.multiThreadStreams = QString::number(config->multiThreadStreams);
    v.numEqualityCheckers = QString::number(config->numEqualityCheckers);
    v.retries = QString::number(config->retries);
    v.resyncEnabled = config->resyncEnabled;
    v.checkSumEnabled = config->checkSumEnabled;
    v.forceSync = config->forceSync;
    v.maxSize = config->maxSize;
    v.maxSizeEnabled = config->maxSizeEnabled;
    v.maxAge = config->maxAge;
    v.maxAgeEnabled = config->maxAgeEnabled;
    v.maxDepth = config->maxDepth;
    v.maxDepthEnabled = config->maxDepthEnabled;
    v.enableScheduling = config->enableScheduling;
    v.minutes = config->minutes;
    v.hours = config->hours;
    v.daysOfWeek = config->daysOfWeek;
    v.daysOfMonth = config->daysOfMonth;
    v.months = config->months;
    // The custom rules must be in the tree before checkEnabledExcludeRules runs below, or there
    // would be no entries for their ticks.
    for (const QString& rule : config->excludeRules)
        addCustomPattern(*m_othersNode, rule);
    v.extraDestinations.clear();
    if (job->anotherAddTargetList.value) {
        const QJsonDocument list = QJsonDocument::fromJson(job->anotherAddTargetList.value->toUtf8());
        for (const QJsonValue& id : list.array()) {
            Job child;
            try {
                // An entry that is not a number is looked up as -1. Each lookup may suspend, so
                // the form is checked again after every one, including when it throws.
                child = co_await Job::get(qint64(id.toDouble(-1)));
            } catch (const std::exception& e) {
                if (self)
                    fail(QString::fromUtf8(e.what()));
                co_return;
            }
            if (!self)
                co_return;
            if (child.isEmpty())
                break;
            v.extraDestinations << ExtraDestination{child.dstRemote.valueOr(QString()),
                                                    child.dstPath.valueOr(QString()), child.id.value};
        }
    }
    if (!self)
        co_return;
    // The ticks are restored in the tree data and the tree view is rebuilt from it. This has to
    // happen here because setValues carries no filter rules.
    checkEnabledExcludeRules(filterRoots(), config->excludeRulesEnabled, config->excludeRulesEnabledGroups);
    m_filterTree->rebuild();
    setValues(v);
    // Must follow setValues, as both calls read the schedule from the fields. An unreadable stored
    // schedule is passed over without a warning.
    if (v.enableScheduling && validateSchedulingInputValues(false))
        previewSchedule();
    refresh();
    // Taken last, so that the loaded job, and not the defaults from the constructor, is the state
    // the form was opened with.
    m_openedWith = values();
}

QCoro::Task<void> SyncJobState::saveJob()
{
    QPointer<SyncJobState> self(this);
    const AppLocalizations& l10n = AppLocalizations::current();
    // Repeats the rule of the Save button, because saveJob is also called from the dialog that
    // asks for a job name.
    if (m_loadFailed)
        co_return;
    const SyncJobValues v = values();
    if (v.jobName.isEmpty()) {
        showErrorDialog(l10n.jobNameCannotBeEmpty());
        co_return;
    }
    if (v.enableScheduling && !validateSchedulingInputValues(true))
        co_return;
    QString error;
    // Reads the values afresh, since the schedule check has just removed the blanks from the
    // fields and v still holds the earlier texts.
    const std::optional<QString> config = buildConfigJson(values(), &error);
    if (!config) {
        showErrorDialog(error);
        co_return;
    }
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const std::shared_ptr<ConnectionInfo> connection = connectionControllerProvider().selectedConnection();
    SyncJobSave save;
    Job& parent = save.parent;
    // Only an edited job carries an id into the save; for the other types the id stays unset.
    if (m_type == SyncJobDlgType::edit && m_job && m_job->id.value)
        parent.id = *m_job->id.value;
    parent.title = v.jobName;
    parent.type = qint64(v.type());
    parent.lastUpdated = now;
    parent.created = now;
    parent.srcRemote = v.srcRemote;
    parent.srcPath = v.srcPath;
    parent.dstRemote = v.dstRemote;
    parent.dstPath = v.dstPath;
    parent.configJson = *config;
    parent.connectionName = connection ? std::optional<QString>(connection->displayName) : std::nullopt;
    for (const ExtraDestination& d : v.extraDestinations) {
        // A child is a copy of the parent with its own destination. The id must be unset, or the
        // child would carry the id of the row it was copied from.
        Job child = parent;
        child.id.unset();
        child.dstRemote = d.remote;
        child.dstPath = d.path;
        if (m_type == SyncJobDlgType::edit && m_job && m_job->created.value)
            child.created = *m_job->created.value;
        save.children << child;
        // Runs parallel to children, one entry for each. Editing a job with a stored child 7 and
        // one new destination gives 7 and nullopt; outside an edit every entry is nullopt.
        save.replacedChildIds << (m_type == SyncJobDlgType::edit ? d.jobId : std::nullopt);
    }
    try {
        co_await m_collaborators.save(save);
    } catch (const std::exception& e) {
        if (self)
            showErrorDialog(QString::fromUtf8(e.what()));
        co_return;
    }
    TaskScheduler::instance().rescheduleTasks();
    if (m_refreshJobs)
        m_refreshJobs();
    UsageDataCollector::instance().logEvent(
        QStringLiteral("on_sync_job_dlg_save_job"),
        QJsonObject{{QStringLiteral("job_type"), syncJobDlgTypeText(m_type)},
                    {QStringLiteral("1_to_n"), !save.children.isEmpty()}});
    if (self)
        emit closeRequested();
}

void SyncJobState::runJob()
{
    // Runs what the form holds without saving it, so neither the job name nor the schedule is
    // checked. A missing side ends it silently.
    QString error;
    const SyncJobValues v = values();
    if (v.srcRemote.isEmpty() || v.dstRemote.isEmpty())
        return;
    const std::optional<QString> config = buildConfigJson(v, &error);
    if (!config) {
        showErrorDialog(error);
        return;
    }
    QList<Job> rows;
    Job parent;
    // The id -1 stands in for a stored one, and the children copy it along with the rest of the
    // parent.
    parent.id = qint64(-1);
    parent.type = qint64(v.type());
    parent.srcRemote = v.srcRemote;
    parent.srcPath = v.srcPath;
    parent.dstRemote = v.dstRemote;
    parent.dstPath = v.dstPath;
    parent.configJson = *config;
    parent.isChildJob = QStringLiteral("false");
    rows << parent;
    for (const ExtraDestination& d : v.extraDestinations) {
        Job child = parent;
        child.dstRemote = d.remote;
        child.dstPath = d.path;
        child.isChildJob = QStringLiteral("true");
        rows << child;
    }
    // One run is started for each destination: two extras give three rows, the first marked
    // "false" and the others "true" in isChildJob. The form asks to be closed only after all of
    // them have been handed over.
    for (const Job& row : rows)
        m_collaborators.run(row);
    emit closeRequested();
}

void SyncJobState::showSaveToJobDialog()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLineEdit(m_jobName->text());
    name->setObjectName(QStringLiteral("saveToJobsName"));
    name->setMinimumWidth(320);
    // textEdited fires for the user's typing but not for setText, so putting the filtered text
    // back does not call this again. The comparison leaves the cursor alone while nothing was
    // rejected.
    connect(name, &QLineEdit::textEdited, name, [name](const QString& text) {
        const QString kept = filteredJobName(text);
        if (kept != text)
            name->setText(kept);
    });
    column->addWidget(name);
    column->addWidget(smallLabel(l10n.allowedCharacters(), true));
    auto* cancel = new QPushButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("saveToJobsCancel"));
    auto* save = new QPushButton(l10n.save());
    save->setObjectName(QStringLiteral("saveToJobsSave"));
    ModalBarrierDialog::markDefaultButton(save);
    auto* dialog = new CustomDialog(l10n.jobName(), content, {cancel, save},
                                    CustomDialogFrame::kDefaultContentSpacing, window());
    dialog->setObjectName(QStringLiteral("saveToJobsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // However it is cancelled (Cancel, Escape, a click beside it), the name typed stays.
    connect(dialog, &QDialog::rejected, this, [this, name] { m_jobName->setText(name->text()); });
    connect(save, &QPushButton::clicked, dialog, [this, dialog, name] {
        // The name goes into the form first, because saveJob reads it from there through values().
        // Accepting does not emit rejected, so the handler above stays out of it, and the name
        // dialog is closed before saveJob can show an error.
        m_jobName->setText(name->text());
        dialog->accept();
        saveJob();
    });
    dialog->open();
}
