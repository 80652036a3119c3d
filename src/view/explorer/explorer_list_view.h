#pragma once

#include "model/file_item.h"
#include "view/explorer/explorer_list_delegate.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_table.h"
#include "view/explorer/in_app_drag.h"

#include <QCoroTask>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>

class ElidedLabel;
class ExplorerFileCommands;
class QFileInfo;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;

// The file list of an explorer pane: the entries of one folder in a sortable table, a pseudo
// row to the parent folder, click, Ctrl and Shift selection, and a summary line. It lists its
// folder itself; opening a folder goes to the pane. Its context menus, clipboard keys, drags
// and drops (also from the desktop) hand file commands to the pane's handler.
class ExplorerListView : public QWidget, public ExplorerDropTarget
{
    Q_OBJECT
public:
    using FolderCallback = std::function<void(FileItemPtr)>;
    using CommandsGetter = std::function<ExplorerFileCommands*()>;
    // How long a secondary press waits before the empty-area menu opens.
    static constexpr int kRightClickDelayMs = 400;
    // Download of files opened by a double click; the file operations by default.
    using DownloadAction = std::function<void(QList<FileItemPtr>)>;

    static constexpr int kRowHeight = ExplorerTable::kRowHeight;

    ExplorerListView(FileItemPtr folder, int tabBarViewIndex, int tabIndex, QWidget* parent = nullptr);

    void setOnFolderSelected(FolderCallback callback) { m_onFolderSelected = std::move(callback); }
    void setDownloadAction(DownloadAction action) { m_download = std::move(action); }
    // The pane's file command handler (null while none) and its reload.
    void setCommands(CommandsGetter commands, FolderCallback onReload)
    {
        m_commands = std::move(commands);
        m_onReload = std::move(onReload);
    }

    // A new folder from the pane. Nothing happens for the folder already shown (same remote and
    // path) unless `force`; another folder empties the selection. Either way the folder is
    // listed again in the default order.
    void setFolder(FileItemPtr folder, bool force = false);
    // Lists the shown folder again; the selection stays on the same paths.
    void reload() { setFolder(m_currentFolder, true); }
    // Shows the progress indicator until the next load ends.
    void setLoading();
    // Whether the progress indicator shows with no load running (set by `setLoading`): only a
    // new load ends it.
    bool isLoadingHeld() const { return m_loadingHeld; }
    QCoro::Task<void> loadListChildren(std::optional<SortColumn> sort = std::nullopt);

    // Selection and opening rules of a row (by its position in the table).
    void onDataRowSingleTap(int row, bool onCheckBox = false);
    void onDataRowDoubleTap(int row);
    // A click on the header of a column: ascending, then descending, then unmarked.
    void onHeaderClicked(ColumnId column);
    void onSelectAllClicked();

    // A secondary press: the empty-area menu opens after the delay unless a release on a row
    // comes first.
    void onSecondaryPress(QPoint globalPos);
    // A right-click released on a row: that row's menu, or for "." and ".." the empty-area menu.
    void onDataRowSecondaryTap(int row, QPoint globalPos);
    // The row menu (for `row`) or the empty-area menu (row null), opened at a screen position.
    QMenu* showPopupMenu(QPoint globalPos, FileItemPtr row);
    bool rightClickPending() const;

    void cutSelectedItems();
    void copySelectedItems();
    // The keyboard paste into the first selected folder, else the shown folder.
    void pasteItems();
    // Whether this list's tab is the selected one of its panel.
    bool isTabSelected() const;

    bool dragOver(const QList<FileItemPtr>& items, QPoint globalPos) override;
    void dragLeave() override;
    void drop(const QList<FileItemPtr>& items, QPoint globalPos) override;
    // Local files and folders dropped from the desktop: each becomes an item of its own folder
    // and drive, then the pane drops them into the shown folder.
    QCoro::Task<void> dropDesktopPaths(QStringList paths);
    // The item for a local path (such as D:\Users\me\a.txt or /home/me/a.txt) with its facts.
    static FileItemPtr desktopItem(const QString& path, const QFileInfo& info);

    bool isDragOver() const { return m_dragOver; }
    bool isDropAcceptable() const { return m_dropAcceptable; }
    bool isPointerInside() const { return m_pointerInside; }
    // The table area's frame: green or red under a drag, green while copied items wait and the
    // pointer is inside, else transparent.
    QColor borderColor() const;

    FileItemPtr currentFolder() const { return m_currentFolder; }
    const QList<FileItemPtr>& rows() const { return m_model->rows(); }
    const QList<FileItemPtr>& selection() const { return m_model->selection(); }
    std::optional<int> anchor() const { return m_anchor; }
    std::optional<SortColumn> sortMark() const { return m_sortMark; }
    bool isLoading() const { return m_loading; }
    bool showsError() const;
    QString errorText() const { return m_errorText; }
    // What the loading state says besides its spinner: why the last attempt failed while the
    // engine tries again; empty until one has.
    QString loadingStatusText() const;
    QString summaryText() const;
    int tabBarViewIndex() const { return m_tabBarViewIndex; }
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index) { m_tabIndex = index; }
    ExplorerTable* table() const { return m_table; }
    ExplorerListModel* model() const { return m_model; }

signals:
    // A load ended (rows shown, or the error state).
    void loadFinished();
    void selectionChanged();
    // A context menu opened (for tests and screenshots: it is not waited for).
    void popupMenuShown(QMenu* menu);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ExplorerFileCommands* commands() const { return m_commands ? m_commands() : nullptr; }
    void setDragState(bool over, bool acceptable);
    void updateBorder();
    void onClipboardKeys();
    void startDrag(int row, QPoint globalPos);
    // Opens a folder from the list itself and tells the pane.
    void openFolder(FileItemPtr folder);
    void showState();
    void applyTheme();
    void retranslate();
    void updateSummary();
    void applySortIndicator();
    bool ctrlHeld() const;
    bool shiftHeld() const;

    FileItemPtr m_currentFolder;
    int m_tabBarViewIndex = 0;
    int m_tabIndex = 0;
    FolderCallback m_onFolderSelected;
    DownloadAction m_download;
    CommandsGetter m_commands;
    FolderCallback m_onReload;
    QTimer* m_rightClickTimer = nullptr;
    QPoint m_rightClickPos;
    bool m_dragOver = false;
    bool m_dropAcceptable = false;
    bool m_pointerInside = false;
    QColor m_shownBorder = Qt::transparent;

    ExplorerListModel* m_model = nullptr;
    ExplorerTable* m_table = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_tablePage = nullptr;
    QWidget* m_loadingPage = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_loadingStatus = nullptr;
    QPushButton* m_retryButton = nullptr;
    ElidedLabel* m_summary = nullptr;

    bool m_loading = true;
    bool m_loadingHeld = false;
    // The click that began the present double click already opened a folder: the double click
    // itself then opens nothing more.
    bool m_clickOpenedFolder = false;
    bool m_failed = false;
    QString m_errorText;
    quint64 m_generation = 0;
    qint64 m_numFiles = 0;
    qint64 m_numFolders = 0;
    qint64 m_totalSize = 0;
    std::optional<int> m_anchor;
    std::optional<SortColumn> m_sortMark = SortColumn{ColumnId::name, true};
    QList<FileItemPtr> m_selectionBeforeClick; // restored when the click turns out a double click
};
