#pragma once

#include "controller/jobs/job_dryrun.h"
#include "db/job.h"
#include "model/file_item.h"
#include "view/components/custom_dialog.h" // the browse dialog holds one
#include "view/explorer/browse_remote_folder_dialog.h"
#include "view/jobs/job_manager/job_history_tab_content.h"
#include "view/jobs/job_manager/job_list_model.h"
#include "view/jobs/sync_job_dlg/scheduling_widgets.h"

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CustomDialog;
class DraggableDialog;
class CustomFilledButton;
class QStackedWidget;
class QTableView;
class QToolButton;

// The stored sync jobs of the connection selected when it opened, and every action on them.
class JobManager : public QWidget
{
    Q_OBJECT
public:
    // The dialogs the manager opens besides its own confirmations.
    struct Collaborators
    {
        // The remote browse dialog: the chosen file or folder, or null. Default: the real one.
        std::function<QCoro::Task<FileItemPtr>(QWidget*, BrowseRemoteFolderDialog::Config)> browse;
        // Default: the dry run's progress, result and message dialogs.
        std::function<std::shared_ptr<DryRunPresenter>(QWidget*)> dryRunPresenter;
    };

    // The job manager dialog: a click outside closes it; returns at once.
    static constexpr int kDialogWidth = 1140;
    static constexpr int kDialogHeight = 400;
    static DraggableDialog* show(QWidget* context);

    explicit JobManager(std::optional<QString> connectionName, QWidget* parent = nullptr,
                        Collaborators collaborators = {});
    ~JobManager() override;

    // Reads every stored job and lists those of the connection; clears the selection.
    QCoro::Task<void> readJobs();
    void refreshJobs();
    void toggleExpand(qint64 id);
    // A header click: Last execution and Created At sort the jobs by their text, a second
    // click the other way round; the order holds across re-reads.
    void sortBy(int column);
    void tapRow(int row);

    void addJob();
    void editJob();
    QCoro::Task<void> duplicateJob();
    void deleteJob();
    QCoro::Task<void> runJob();
    QCoro::Task<void> dryRun();
    void showHistory(int row);
    // The gear menu's entries: every stored job to a file in a chosen folder, and the jobs of a
    // chosen file as new rows.
    QCoro::Task<void> exportJobs();
    QCoro::Task<void> importJobs();
    // The read-only schedule of the row's job; nothing opens for a job without schedule fields.
    void showSchedulePreview(int row);
    // The month tab chosen in the schedule preview; kept while the manager is open.
    void selectPreviewMonth(int index);

    bool loading() const { return m_loading; }
    JobListModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QToolButton* settingsButton() const { return m_settingsButton; }
    const SchedulePreview& preview() const { return m_preview; }
    qint64 selectedId() const { return m_selectedId; }
    const QList<Job>& allJobs() const { return m_allJobs; }
    // The engine jobs of the selected job and its children that the tracker reports.
    QList<int> runningEngineJobs() const;
    // Where the history dialog reads and deletes runs: the job store.
    static JobHistorySource storeHistorySource();
    static JobHistoryTarget historyTarget(const Job& job);

signals:
    void closeRequested();
    void jobsRead();
    // A run was started or refused: for the tests' and the log's sake.
    void runFinished(bool started);
    // An import ended: the number of jobs stored (0 when it failed or was cancelled).
    void importFinished(int imported);

private:
    // The rows listed from every stored job, and the destination of each by id.
    struct ListedRows
    {
        std::vector<Job> rows;
        QHash<qint64, QString> destinations;
    };
    static ListedRows listRows(const QList<Job>& all, const std::optional<QString>& connectionName,
                               const QSet<qint64>& expanded, int sortColumn, Qt::SortOrder sortOrder);
    void rebuildRows();
    // The same beside the event loop, for a large store's re-reads; a later rebuild wins.
    QCoro::Task<void> rebuildRowsAside();
    void showRows(ListedRows listed);
    void takeJobs(QList<Job> all);
    void onCellClicked(const QModelIndex& index);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateButtons();
    std::optional<Job> selectedJob() const;
    QCoro::Task<void> runWithGuard(Job job, QList<Job> children);
    QCoro::Task<void> startRun(Job job, QList<Job> children, bool withResync);

    std::optional<QString> m_connectionName;
    Collaborators m_collaborators;
    QList<Job> m_allJobs;
    QSet<qint64> m_expanded;
    qint64 m_selectedId = -1;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    quint64 m_rowsGeneration = 0;
    bool m_loading = true;
    JobListModel* m_model;
    QTableView* m_table;
    QStackedWidget* m_content;
    CustomFilledButton* m_runButton = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QPoint m_pressPos;
    // The schedule preview's month and calendar day outlive each opening.
    SchedulePreview m_preview;
    QList<CustomFilledButton*> m_selectionButtons;
};
