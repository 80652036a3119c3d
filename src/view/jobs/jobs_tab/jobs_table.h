#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

// What a cell of a jobs pane table shows.
enum class JobsCellKind {
    text,           // one line, cut with an ellipsis
    selectableText, // the same; a click opens it read-only so that it can be selected and copied
    jobType,        // the job type image and label
    progress,       // a linear progress bar
    iconButton,     // an icon that acts when clicked
};

struct JobsColumn
{
    QString header;
    int width = 100;
    Qt::Alignment alignment = Qt::AlignLeft;
    JobsCellKind kind = JobsCellKind::text;
    bool fixed = false;     // the user cannot resize it
    bool stretches = false; // takes the width the other columns leave free
    int iconSize = 18;      // icon buttons
    // The widest value the column shows in everyday use ("1023.99 MB/s"): the column is at
    // least wide enough for it, as for its header in the current language.
    QString sample;
};

namespace JobsRole {
enum : int {
    Image = Qt::UserRole + 1, // job type cells: the image's resource path
    Button,                   // icon button cells: the icon's resource path, empty for none
    Progress,                 // progress cells: a fraction
};
}

// The model of one jobs pane table: a column list and the rows of a subclass. Rows are replaced
// as a whole: the same number of rows as a change of their data, another number as a reset.
class JobsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(QList<JobsColumn> columns);
    const QList<JobsColumn>& columns() const { return m_columns; }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    // Replaces the rows through `assign`, announcing the change as one range.
    template <class Assign> void replaceRows(int oldCount, int newCount, Assign assign)
    {
        if (oldCount == newCount) {
            assign();
            if (newCount > 0)
                emit dataChanged(index(0, 0), index(newCount - 1, columnCount() - 1));
        } else {
            beginResetModel();
            assign();
            endResetModel();
        }
    }

private:
    QList<JobsColumn> m_columns;
};

// Paints the cells of the jobs pane tables in the theme's colours.
class JobsTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit JobsTableDelegate(QTableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    // Row colours by index: grey 50 and grey 100 in a light theme, grey 900 and grey 800 in a dark one.
    static QColor rowColor(int row, bool dark);
    // `path` drawn at `size` in `color`, kept for the next paint.
    QPixmap icon(const QString& path, int size, const QColor& color, qreal dpr) const;

private:
    QTableView* m_view;
    mutable QHash<QString, QPixmap> m_icons;
};

// One table of the jobs pane: rows 32 high without dividing lines, a 32 high header with
// centred texts, the row under the pointer highlighted, tooltips after the pointer has rested
// for a second, and columns that keep their widths and scroll sideways.
class JobsTableView : public QTableView
{
    Q_OBJECT
public:
    explicit JobsTableView(JobsTableModel* model, QWidget* parent = nullptr);

    JobsTableModel* jobsModel() const { return m_model; }
    int hoveredRow() const { return m_hoveredRow; }
    // Lays the columns out from the model's column list (after a new list): each at its width,
    // widened where its header or its sample value needs more.
    void applyColumns();

    static constexpr int kRowHeight = 32;
    static constexpr int kToolTipDelayMs = 1000;

signals:
    // An icon button cell was clicked.
    void buttonClicked(const QModelIndex& index);

protected:
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyTheme();
    void showPendingToolTip();
    int neededColumnWidth(int column) const;
    void widenColumnsToTexts();

    JobsTableModel* m_model;
    int m_hoveredRow = -1;
    QPersistentModelIndex m_toolTipIndex;
    QTimer m_toolTipTimer;
    QPoint m_lastPos;
};

// `text` as a tooltip that shows exactly these characters: tags and entities stay text.
QString plainToolTip(const QString& text);
