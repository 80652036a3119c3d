#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QStackedLayout;
class CustomDialog;
class JobsTableView;
class TransferringTableModel;
class CompletedTableModel;
class JobStateLogTableModel;

// Called with a job's source and destination remote names to show them in the panels.
// Opens the source and the destination of a job: each side's remote and the path in it.
using OpenRemotesCallback = std::function<void(const QString& source, const QString& destination,
                                               const QString& sourcePath, const QString& destinationPath)>;

// The table of one jobs pane tab: 0 the running jobs, 1 the completed jobs, any other index the
// job state log. Each follows its state holder, also while hidden; the running jobs' rows are
// rebuilt at most every 400 ms, and a change inside that window is shown when it closes.
class JobsTabView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTransferringRebuildMs = 400;

    JobsTabView(int tabIndex, OpenRemotesCallback onOpenRemotes, QWidget* parent = nullptr);

    int tabIndex() const { return m_tabIndex; }
    // True while the empty text shows instead of the table.
    bool showsEmptyText() const;
    QLabel* emptyLabel() const { return m_emptyLabel; }
    JobsTableView* table() const { return m_table; }
    TransferringTableModel* jobTransferringModel() const { return m_transferringModel; }
    CompletedTableModel* jobCompletedModel() const { return m_completedModel; }
    JobStateLogTableModel* jobStateLogModel() const { return m_logModel; }

    // The warning before a running job is stopped; Proceed asks the engine to stop it.
    CustomDialog* showCancellationDialog(int jobId);

signals:
    // The rows of the table were rebuilt from its holder.
    void rowsRebuilt();

private:
    void initColumns();
    void buildTransferring();
    void rebuildTransferring();
    void buildCompleted();
    void buildLog();
    void showTable(bool show);
    void onJobRowDoubleTap(bool isChild, int jobId);
    void onButtonClicked(int row, int column);
    void onLogHeaderClicked(int section);

    int m_tabIndex;
    OpenRemotesCallback m_onOpenRemotes;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_emptyLabel = nullptr;
    JobsTableView* m_table = nullptr;
    TransferringTableModel* m_transferringModel = nullptr;
    CompletedTableModel* m_completedModel = nullptr;
    JobStateLogTableModel* m_logModel = nullptr;
    QElapsedTimer m_lastRebuild; // invalid until the first rebuild
    QTimer m_trailingRebuild;
};

// One page of the jobs pane: its table on the theme's bright surface inside a one-pixel frame.
class JobsTabViewContent : public QWidget
{
    Q_OBJECT
public:
    JobsTabViewContent(QString tabName, int index, OpenRemotesCallback onOpenRemotes,
                       QWidget* parent = nullptr);

    const QString& tabName() const { return m_tabName; }
    int index() const { return m_index; }
    JobsTabView* view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_tabName;
    int m_index;
    JobsTabView* m_view;
};
