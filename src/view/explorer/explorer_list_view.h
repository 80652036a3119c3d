#pragma once

#include "model/file_item.h"
#include "view/explorer/explorer_list_model.h"

#include <QCoroTask>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

// The table of a folder list: rows are clicked, double-clicked, checked and right-clicked
// here; the widget above decides what that means.
class ExplorerTable : public QTableView
{
    Q_OBJECT
public:
    explicit ExplorerTable(QWidget* parent = nullptr);
    // Whether the row's name cell draws a check box (the explorer list) or not (the browse
    // dialog's file table).
    void setCheckBoxes(bool on) { m_checkBoxes = on; }
    bool checkBoxes() const { return m_checkBoxes; }
    int hoveredRow() const { return m_hoveredRow; }
    // The check box of a row's name cell, in viewport coordinates.
    QRect checkBoxRect(int row) const;
    // The name text and icon of a row, the part that a drag starts from.
    QRect nameRect(int row) const;

signals:
    void rowClicked(int row, bool onCheckBox);
    void rowDoubleClicked(int row);
    void rowContextMenuRequested(int row, QPoint globalPos); // row -1: the empty area
    void dragStartRequested(int row, QPoint globalPos);      // a drag by a row's name

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumns();

    bool m_checkBoxes = true;
    int m_hoveredRow = -1;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_pressOnName = false;
    bool m_dragStarted = false;
};

// Draws the rows: the name cell with its check box, icon and name (on the primary colour when
// selected), the other cells as text, the row under the pointer on the dim surface colour.
class ExplorerListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ExplorerListDelegate(ExplorerTable* table);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row whose item is shown as the chosen one (the browse dialog's file), or null.
    void setHighlightedItem(const FileItem* item) { m_highlighted = item; }

private:
    ExplorerTable* m_table;
    const FileItem* m_highlighted = nullptr;
};

// The file list of an explorer pane: the entries of one folder in a sortable table, a pseudo
// row to the parent folder, click, Ctrl and Shift selection, and a summary line. It lists its
// folder itself; opening a folder goes to the pane.
class ExplorerListView : public QWidget
{
    Q_OBJECT
public:
    using FolderCallback = std::function<void(FileItemPtr)>;
    // Download of files opened by a double click; the file operations by default.
    using DownloadAction = std::function<void(QList<FileItemPtr>)>;

    static constexpr int kRowHeight = 32;

    ExplorerListView(FileItemPtr folder, int tabBarViewIndex, int tabIndex, QWidget* parent = nullptr);

    void setOnFolderSelected(FolderCallback callback) { m_onFolderSelected = std::move(callback); }
    void setDownloadAction(DownloadAction action) { m_download = std::move(action); }

    // A new folder from the pane. Nothing happens for the folder already shown (same remote and
    // path) unless `force`; another folder empties the selection. Either way the folder is
    // listed again in the default order.
    void setFolder(FileItemPtr folder, bool force = false);
    // Lists the shown folder again; the selection stays on the same paths.
    void reload() { setFolder(m_currentFolder, true); }
    // Shows the progress indicator until the next load ends.
    void setLoading();
    QCoro::Task<void> loadListChildren(std::optional<SortColumn> sort = std::nullopt);

    // Selection and opening rules of a row (by its position in the table).
    void onDataRowSingleTap(int row, bool onCheckBox = false);
    void onDataRowDoubleTap(int row);
    // A click on the header of a column: ascending, then descending, then unmarked.
    void onHeaderClicked(ColumnId column);
    void onSelectAllClicked();

    FileItemPtr currentFolder() const { return m_currentFolder; }
    const QList<FileItemPtr>& rows() const { return m_model->rows(); }
    const QList<FileItemPtr>& selection() const { return m_model->selection(); }
    std::optional<int> anchor() const { return m_anchor; }
    std::optional<SortColumn> sortMark() const { return m_sortMark; }
    bool isLoading() const { return m_loading; }
    bool showsError() const;
    QString errorText() const { return m_errorText; }
    QString summaryText() const;
    int tabBarViewIndex() const { return m_tabBarViewIndex; }
    int tabIndex() const { return m_tabIndex; }
    ExplorerTable* table() const { return m_table; }
    ExplorerListModel* model() const { return m_model; }

signals:
    // A load ended (rows shown, or the error state).
    void loadFinished();
    void selectionChanged();

private:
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

    ExplorerListModel* m_model = nullptr;
    ExplorerTable* m_table = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_tablePage = nullptr;
    QWidget* m_loadingPage = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_retryButton = nullptr;
    QLabel* m_summary = nullptr;

    bool m_loading = true;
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
