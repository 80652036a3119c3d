#pragma once

#include "controller/compare_session.h"
#include "model/compare_folder_finder.h"
#include "view/components/custom_dialog.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <utility>

class CompareListView;
class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
class TransferItemsNotifier;

// Picks a folder for a side of the compare window: the chosen folder (its Remote and Path),
// or null.
using CompareBrowseFolder =
    std::function<QCoro::Task<FileItemPtr>(QWidget* parent, QString remote, QString path)>;

// What the compare window reaches outside itself; empty members take the program's own.
struct CompareDialogSeams
{
    FolderComparator::Lister lister;         // the folder listing
    CompareSession::SizeRequest sizeRequest; // the file counts
    TransferItemsNotifier* queue = nullptr;  // the copy queue
    CompareBrowseFolder browse;              // the folder choice of the path bar
};

// The compare window: two folders side by side, their differences as a filtered list, copies
// of the selected rows to either side and the folders with the most changes.
class SyncFolderCompareDlg : public CustomDialog
{
    Q_OBJECT
public:
    using BrowseFolder = CompareBrowseFolder;
    using Seams = CompareDialogSeams;

    // Opens the window over `context`, its sides taken from what the explorer panels show.
    static SyncFolderCompareDlg* show(QWidget* context);

    // How often rows that arrive during a run are shown, at most.
    static constexpr int kRowsShownEveryMs = 100;

    SyncFolderCompareDlg(QString leftRemote, QString leftPath, QString rightRemote, QString rightPath,
                         QWidget* parent = nullptr, Seams seams = {});
    ~SyncFolderCompareDlg() override;

    CompareSession& session() { return *m_session; }
    CompareListView* list() const { return m_list; }
    TransferState transferState() const { return m_transferState; }
    const QString& statusText() const { return m_statusText; }
    const QString& progressText() const { return m_progressText; }
    // The left of the copy view: speed and time left, the engine's silence, or the time spent.
    QString copyFiguresText() const;
    CompareFolderFinder& finder() { return m_finder; }

    void startComparison();
    void stopComparison();
    void copy(FileOperationType direction);
    void toggleDisplay(int toggle); // 0 to 4: to right, to left, equal, not equal, error
    void handleItemTap(int position, bool ctrl, bool shift);
    // The find-folder and navigation buttons.
    void findSmallest();
    void findSmaller();
    void findLarger();
    void findLargest();
    void lowerFolder();
    void upperFolder();
    void setSortType(CompareFolderFinder::SortType type);
    void slideTo(double value);
    void setHoverOperation(FileOperationType hover);
    // The Proceed of the two warning dialogs.
    void proceedCancel(bool closeWindow);
    // The close button.
    void requestClose();

signals:
    void rebuilt();
    void summaryShown(CustomDialog* dialog);

protected:
    void aboutToShow() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildPathBar();
    QWidget* buildPathView(bool left);
    QWidget* buildToolbar();
    QWidget* buildStatusInfoView();
    bool copyActive() const;
    void rebuild();
    void checkTransfer();
    void resetTransferringData();
    void selectedOneItem(int position);
    void showComparisonCompletedMessage();
    void showWarning(bool closeWindow);
    QCoro::Task<void> browse(bool left);

    CompareSession* m_session;
    TransferItemsNotifier* m_queue;
    BrowseFolder m_browse;
    CompareFolderFinder m_finder;
    TransferState m_transferState = TransferState::none;
    FileOperationType m_hover = FileOperationType::none;
    bool m_isCancelled = false;
    bool m_closing = false;
    QString m_statusText, m_progressText;
    double m_progress = 0, m_speed = 0;
    qint64 m_totalSize = 0, m_receivedSize = 0;
    int m_dotCount = 0;
    QElapsedTimer m_copyClock; // since the Copy press
    qint64 m_copySpentMs = -1; // from the Copy press to the end of every copy; -1 before
    QTimer* m_preparingCopyTimer = nullptr;
    QTimer* m_rowsShownTimer = nullptr;
    std::optional<QString> m_pathIconAssets[2];             // the icon each path bar shows
    std::optional<std::pair<bool, qreal>> m_toggleShown[5]; // the state each toggle's image shows

    CompareListView* m_list = nullptr;
    QLabel* m_topStatus = nullptr;
    QWidget* m_spinner = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_reloadButton = nullptr;
    ElidedLabel* m_pathLabels[2] = {};
    QLabel* m_pathIcons[2] = {};
    QToolButton* m_toggles[5] = {};
    QToolButton* m_navButtons[2] = {};
    QPushButton* m_copyButtons[2] = {};
    QToolButton* m_findButtons[4] = {};
    QToolButton* m_sortButtons[2] = {};
    QSlider* m_slider = nullptr;
    QLabel* m_sliderLeft = nullptr;
    QLabel* m_sliderRight = nullptr;
    QStackedWidget* m_statusStack = nullptr;
    QLabel* m_statusLeft = nullptr;
    QLabel* m_statusMiddle = nullptr;
    QLabel* m_statusRight = nullptr;
    QLabel* m_copySpeed = nullptr;
    QLabel* m_copyStatus = nullptr;
    QLabel* m_copyProgress = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
