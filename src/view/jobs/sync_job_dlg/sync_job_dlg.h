#pragma once

#include "controller/jobs/job_dryrun.h"
#include "controller/jobs/sync_job_save.h"
#include "db/job.h"
#include "model/filter_tree_node.h"
#include "model/job_config.h"
#include "model/sync_items_info.h"
#include "view/jobs/sync_job_dlg/scheduling_widgets.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class QLineEdit;
class QCheckBox;
class QRadioButton;
class QPushButton;
class QStackedWidget;
class QLabel;
class QVBoxLayout;
class QScrollArea;
class CustomDialog;
class DraggableDialog;
class StepIndicator;
class FilterTreeView;

enum class SyncJobDlgType { add, edit, standalone };

// "SyncJobDlgType." and the value's name, as usage events name the mode.
QString syncJobDlgTypeText(SyncJobDlgType type);

// One extra destination of a one-to-many job; `jobId` only for one read from a stored child row.
struct ExtraDestination
{
    QString remote;
    QString path;
    std::optional<qint64> jobId;
    bool operator==(const ExtraDestination&) const = default;
};

// The values the dialog edits, as plain data. The number fields are texts while the dialog is
// open; they are checked and read when the job's option record is built.
struct SyncJobValues
{
    QString jobName;
    QString srcRemote; // empty: not chosen
    QString srcPath = QStringLiteral("/");
    QString dstRemote;
    QString dstPath = QStringLiteral("/");
    QList<ExtraDestination> extraDestinations;
    int syncDirection = 0; // 0 one-way, 1 two-way
    bool createEmptyDir = true;
    QString transfers = QStringLiteral("4");
    QString multiThreadStreams = QStringLiteral("4");
    QString numEqualityCheckers = QStringLiteral("8");
    QString retries = QStringLiteral("3");
    bool checkSumEnabled = false;
    bool resyncEnabled = false;
    bool forceSync = false;
    QString maxSize;
    bool maxSizeEnabled = false;
    QString maxAge;
    bool maxAgeEnabled = false;
    QString maxDepth;
    bool maxDepthEnabled = false;
    QStringList excludeRules;              // the user's own patterns
    QStringList excludeRulesEnabled;       // the ticked patterns
    QStringList excludeRulesEnabledGroups; // the group of each ticked pattern
    bool enableScheduling = false;
    QString minutes, hours, daysOfWeek, daysOfMonth, months;

    int type() const { return syncDirection == 1 ? 8 : 7; }
    bool operator==(const SyncJobValues&) const = default;
};

// The job's option record as JSON text (all 29 keys in their stored order), or no value with
// `error` naming the first field whose text is not a whole number within its bounds (the size
// and depth filters too, while they are on).
std::optional<QString> buildConfigJson(const SyncJobValues& values, QString* error = nullptr);

// The dry-run rows of the dialog's values: the parent first, one child per extra destination.
QList<DryRunJob> dryRunJobsOf(const SyncJobValues& values, const QString& configJson);

// The prefill from the explorer: source from panel `tabIndex`, destination from the next panel
// shown; a panel that shows no remote leaves its side unchosen. Paths with a leading "/".
void initializeTabInfo(SyncJobValues& values, int tabIndex);

// The sync-job dialog (add, edit, or a one-off sync). Returns at once.
class SyncJobDlg
{
public:
    struct Start
    {
        SyncInfo source;
        SyncInfo destination;
    };
    // Where a one-off sync starts: the source from the panel `tabIndex`, the destination from
    // the next panel shown; remote names lose a trailing ":".
    static Start standaloneStart(int tabIndex);

    // `job` is the stored job to edit (edit mode only).
    static CustomDialog* show(QWidget* context, SyncJobDlgType dlgType = SyncJobDlgType::add,
                              std::function<void()> refreshJobs = {}, int tabIndex = 0,
                              std::optional<Job> job = std::nullopt);
    // The same, returning the draggable dialog that holds the form.
    static DraggableDialog* open(QWidget* context, SyncJobDlgType dlgType = SyncJobDlgType::add,
                                 std::function<void()> refreshJobs = {}, int tabIndex = 0,
                                 std::optional<Job> job = std::nullopt);
};

// A folder chosen in a browse dialog, or nothing when it was cancelled.
using BrowseFolder = std::function<QCoro::Task<std::optional<SyncInfo>>(QWidget* parent, SyncInfo start)>;

// The dialog's form: the step list, the pages of the steps and the action row.
class SyncJobState : public QWidget
{
    Q_OBJECT
public:
    struct Collaborators
    {
        BrowseFolder browse; // default: the remote browse dialog
        std::function<std::shared_ptr<DryRunPresenter>(QWidget*)> dryRunPresenter; // default: dialogs
        std::function<QCoro::Task<Job>(SyncJobSave)> save;                         // default: the job store
        std::function<void(Job)> run;                                              // default: the job runner
    };
    SyncJobState(SyncJobDlgType type, int tabIndex, std::function<void()> refreshJobs,
                 Collaborators collaborators = {}, std::optional<Job> job = std::nullopt,
                 QWidget* parent = nullptr);

    // True after a failed read of the stored job in edit mode: Save stays off.
    bool loadFailed() const { return m_loadFailed; }
    // Whether the fields differ from what the form opened with (the stored job once loaded).
    bool hasUnsavedChanges() const { return values() != m_openedWith; }
    // Saves the dialog's job (add and edit mode, and Save to Jobs); closes the dialog when saved.
    QCoro::Task<void> saveJob();
    // Starts the one-off sync of the dialog's values and closes the dialog.
    void runJob();
    void showSaveToJobDialog();
    FilterTreeView* filterTree() const { return m_filterTree; }

    SyncJobDlgType dlgType() const { return m_type; }
    int currentStep() const { return m_currentStep; }
    int stepCount() const { return m_stepCount; }
    bool visited(int step) const { return m_visited[step - 1]; }
    // The values as the fields show them now.
    SyncJobValues values() const;
    void setValues(const SyncJobValues& values);

    void goToStep(int step);
    void next();
    void previous();

    // The schedule check: blanks leave the fields; false when a field cannot be run (with
    // `warning`, an alert names it) or all are empty (with `warning`, an alert says so).
    bool validateSchedulingInputValues(bool warning);
    void previewSchedule();
    void selectMonth(int index);
    const SchedulePreview& preview() const { return m_preview; }

    // Starts the dry run of the dialog's values; false when the record cannot be built (the
    // error dialog says why) or a side is not chosen.
    bool performDryRun();
    // Opens the error dialog with `message`.
    void showErrorDialog(const QString& message);

    QPushButton* button(const QString& objectName) const;
    StepIndicator* stepIndicator(int step) const { return m_indicators.value(step - 1); }
    QWidget* page(int step) const;
    QLineEdit* field(const QString& objectName) const;

signals:
    void closeRequested();

private:
    static QLabel* smallLabel(const QString& text, bool grey = false);
    static QString filteredJobName(const QString& text);
    QWidget* buildTitle();
    QWidget* buildStorage();
    QWidget* buildAdvanced();
    QWidget* buildFilters();
    QWidget* buildScheduling();
    QWidget* buildActions();
    QWidget* buildSyncRow(const QString& label, int which, int extraIndex);
    QWidget* numberSetting(const QString& title, const QString& subtitle, QLineEdit* field);
    QWidget* checkSetting(const QString& title, const QString& subtitle, QCheckBox* box);
    void rebuildDestinations();
    void refresh();
    void resetScroll();
    QCoro::Task<void> selectFolder(int which, int extraIndex);
    QCoro::Task<void> addDestination();
    void addCustomRule();
    void restoreDefaultSettings();
    QCoro::Task<void> loadJobData(std::optional<Job> job);
    QList<FilterTreeNodePtr>& filterRoots() const { return clonedFilters(); }

    SyncJobDlgType m_type;
    int m_tabIndex;
    std::function<void()> m_refreshJobs;
    Collaborators m_collaborators;
    int m_currentStep = 1;
    int m_stepCount = 3;
    bool m_visited[4] = {true, false, false, false};

    // Values that no single field holds.
    SyncJobValues m_values;
    SchedulePreview m_preview;
    std::optional<Job> m_job;
    bool m_loadFailed = false;
    SyncJobValues m_openedWith;
    FilterTreeNodePtr m_othersNode;
    FilterTreeView* m_filterTree = nullptr;

    QList<StepIndicator*> m_indicators;
    QStackedWidget* m_pages = nullptr;
    QList<QScrollArea*> m_scrolls;
    QLineEdit* m_jobName = nullptr;
    QVBoxLayout* m_destinationRows = nullptr;
    QPushButton* m_addDestination = nullptr;
    QRadioButton* m_oneWay = nullptr;
    QRadioButton* m_twoWay = nullptr;
    QCheckBox* m_createEmptyDir = nullptr;
    QLabel* m_notice = nullptr;
    QLineEdit* m_transfers = nullptr;
    QLineEdit* m_multiThreadStreams = nullptr;
    QLineEdit* m_checkers = nullptr;
    QLineEdit* m_retries = nullptr;
    QCheckBox* m_checksum = nullptr;
    QCheckBox* m_resync = nullptr;
    QCheckBox* m_force = nullptr;
    QWidget* m_resyncRow = nullptr;
    QWidget* m_forceRow = nullptr;
    QCheckBox* m_maxSizeOn = nullptr;
    QCheckBox* m_maxAgeOn = nullptr;
    QCheckBox* m_maxDepthOn = nullptr;
    QLineEdit* m_maxSize = nullptr;
    QLineEdit* m_maxAge = nullptr;
    QLineEdit* m_maxDepth = nullptr;
    QLineEdit* m_customRule = nullptr;
    QLineEdit* m_minutes = nullptr;
    QLineEdit* m_hours = nullptr;
    QLineEdit* m_daysOfWeek = nullptr;
    QLineEdit* m_daysOfMonth = nullptr;
    QLineEdit* m_months = nullptr;
    SchedulingWidget* m_scheduling = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_dryRun = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_run = nullptr;
};
