/*
 * Provides the shared base of the jobs tables: column handling for the models, a delegate that
 * paints the cells, and a view with hover, tooltips and clickable cells. The column list drives
 * all three: its kind decides how a cell is painted and what a click does, its width and sample
 * how wide it gets. The delegate asks the view for the hovered row and the model for texts, images
 * and progress through roles. Theme changes reach the view and the delegate's icon cache
 * separately. Column widths are measured again whenever theme, font or style changes.
 */
#include "view/jobs/jobs_tab/jobs_table.h"

#include "model/theme_style.h"
#include "view/components/component_support.h"
#include "view/components/view_resources.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

// ---- Model ------------------------------------------------------------------------------------

void JobsTableModel::setColumns(QList<JobsColumn> columns)
{
    // A different number of columns changes the table's shape and needs a full reset. With the
    // same number, as after a language change, only the headers are announced, so rows and scroll
    // position stay.
    if (columns.size() != m_columns.size()) {
        beginResetModel();
        m_columns = std::move(columns);
        endResetModel();
        return;
    }
    m_columns = std::move(columns);
    // Without columns the last section would be -1, which is no valid range for the signal.
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

int JobsTableModel::columnCount(const QModelIndex& parent) const
{
    // The rows have no children in the model's sense, so a valid parent has no columns.
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant JobsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].header;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags JobsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // The flag is what lets the view's edit call open the cell; without it the text could not be
    // selected.
    if (m_columns[index.column()].kind == JobsCellKind::selectableText)
        flags |= Qt::ItemIsEditable; // opened read-only
    return flags;
}

// ---- Delegate ---------------------------------------------------------------------------------

namespace {

constexpr int kCellPadding = 8;
constexpr int kJobImageSize = 16;
constexpr int kJobImageGap = 4;

// Returns null for an index of another kind of model or outside the columns. The pointer leads
// into the model's own list, so it must not outlive a call to setColumns.
const JobsColumn* columnOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const JobsTableModel*>(index.model());
    if (!model || index.column() < 0 || index.column() >= model->columns().size())
        return nullptr;
    return &model->columns()[index.column()];
}

// A cell's own alignment wins over its column's, but only its horizontal part. A cell asking for
// right and top comes out right and vertically centred.
Qt::Alignment cellAlignment(const QModelIndex& index, const JobsColumn* column)
{
    const QVariant role = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment horizontal =
        role.isValid() ? Qt::Alignment(role.toInt()) & Qt::AlignHorizontal_Mask : column->alignment;
    return horizontal | Qt::AlignVCenter;
}

} // namespace

JobsTableDelegate::JobsTableDelegate(QTableView* view) : QStyledItemDelegate(view), m_view(view)
{
    // The cached icons carry the old theme's tint. Their keys contain the colour and would no
    // longer be hit, so clearing keeps the cache from growing with each change.
    components::watchTheme(view, [this] { m_icons.clear(); });
}

// The stripes follow the row's position and not the job, so they stay regular when rows are
// inserted or sorted.
QColor JobsTableDelegate::rowColor(int row, bool dark)
{
    if (dark)
        return QColor::fromRgba(row % 2 == 0 ? 0xFF212121 : 0xFF424242);
    return QColor::fromRgba(row % 2 == 0 ? 0xFFFAFAFA : 0xFFF5F5F5);
}

// Tinting on each paint would be wasteful, so results are kept by path, size, colour and pixel
// ratio. The same image at 15 and at 18 pixels makes two entries, as does a window moved to a
// display with another ratio.
QPixmap JobsTableDelegate::icon(const QString& path, int size, const QColor& color, qreal dpr) const
{
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(path).arg(size).arg(color.rgba()).arg(dpr);
    auto found = m_icons.constFind(key);
    if (found != m_icons.constEnd())
        return *found;
    initViewResources();
    const QPixmap pixmap = components::tintedIcon(QIcon(path), size, color, dpr);
    m_icons.insert(key, pixmap);
    return pixmap;
}

// Paints the whole cell itself, background included, without the base class. Every way out passes
// a restore that matches the save, so pen, font and render hints do not leak into the next cell.
void JobsTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const AppTheme& theme = currentAppTheme();
    const QColor onSurface = theme.colors.onSurface;
    const auto* view = qobject_cast<const JobsTableView*>(m_view);
    const bool hovered = view && view->hoveredRow() == index.row();
    painter->save();
    // Fills the full cell, not the padded part, so neighbouring cells join into one unbroken
    // stripe. Hover is tested by row, which lights up the entire row.
    painter->fillRect(option.rect, hovered ? theme.colors.surface : rowColor(index.row(), theme.isDark()));

    const JobsColumn* column = columnOf(index);
    if (!column) {
        painter->restore();
        return;
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect inner = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    painter->setPen(onSurface);
    painter->setFont(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();

    switch (column->kind) {
    case JobsCellKind::text:
    case JobsCellKind::selectableText: {
        const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, inner.width());
        painter->drawText(inner, int(cellAlignment(index, column)) | Qt::TextSingleLine, shown);
        break;
    }
    case JobsCellKind::jobType: {
        const QString path = index.data(JobsRole::Image).toString();
        // Without an image the cell stays blank, its text included.
        if (path.isEmpty())
            break;
        const int textWidth = option.fontMetrics.horizontalAdvance(text);
        // Centres image and text as one block. In a column 110 wide the inner width is 94; a text
        // of 40 gives 16 + 4 + 40 = 60 and a left offset of (94 - 60) / 2 = 17. A text of 120 is
        // capped at 94, so the offset is 0 and the text is shortened to the remaining 74.
        const int total = std::min(inner.width(), kJobImageSize + kJobImageGap + textWidth);
        const int left = inner.left() + (inner.width() - total) / 2;
        const QPixmap image = icon(path, kJobImageSize, onSurface, dpr);
        painter->drawPixmap(QPoint(left, option.rect.center().y() - kJobImageSize / 2 + 1), image);
        // QRect::right is the last pixel inside, hence the + 1 to get a width.
        const QRect textRect(left + kJobImageSize + kJobImageGap, option.rect.top(),
                             inner.right() + 1 - left - kJobImageSize - kJobImageGap, option.rect.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        break;
    }
    case JobsCellKind::progress: {
        const QVariant value = index.data(JobsRole::Progress);
        // No value means no bar at all, whereas a value of 0 still draws the pale track.
        if (!value.isValid())
            break;
        // Keeps the bar inside its track: 1.2 fills it completely, and a negative value leaves it
        // empty.
        const double fraction = std::clamp(value.toDouble(), 0.0, 1.0);
        const QRectF track(inner.left(), option.rect.center().y() - 1.5, inner.width(), 4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(track, withAlpha(theme.colors.primary, 60));
        painter->fillRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()),
                          theme.colors.primary);
        break;
    }
    case JobsCellKind::iconButton: {
        // An empty path means the row has no button here. The view's click handler makes the same
        // test, so what is not drawn cannot be clicked.
        const QString path = index.data(JobsRole::Button).toString();
        if (path.isEmpty())
            break;
        const QPixmap pixmap = icon(path, column->iconSize, onSurface, dpr);
        const QPoint topLeft(option.rect.center().x() - column->iconSize / 2 + 1,
                             option.rect.center().y() - column->iconSize / 2 + 1);
        painter->drawPixmap(topLeft, pixmap);
        break;
    }
    }
    painter->restore();
}

// Opens a read-only field over the cell, so its text can be selected and copied but not changed.
QWidget* JobsTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setReadOnly(true);
    editor->setFrame(false);
    editor->setObjectName(QStringLiteral("jobsCellText"));
    return editor;
}

void JobsTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(index.data(Qt::DisplayRole).toString());
        // The whole text is selected from the start, ready to be copied even where the column cuts
        // it off.
        line->selectAll();
    }
}

// ---- View -------------------------------------------------------------------------------------

QString plainToolTip(const QString& text)
{
    // Rich text whose every character is escaped: the tooltip never reads the text as markup.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

JobsTableView::JobsTableView(JobsTableModel* model, QWidget* parent) : QTableView(parent), m_model(model)
{
    setObjectName(QStringLiteral("jobsTable"));
    setModel(model);
    setItemDelegate(new JobsTableDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Editors open only through the edit call in the click handler below, never by key or double
    // click.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events arrive only while a button is held, and neither hover nor
    // tooltips would work.
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* header = horizontalHeader();
    header->setFixedHeight(kRowHeight);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(30);

    // A single tooltip timer serves the whole table; mouseMoveEvent restarts it when the pointer
    // enters another cell that has a tip.
    m_toolTipTimer.setSingleShot(true);
    m_toolTipTimer.setInterval(kToolTipDelayMs);
    connect(&m_toolTipTimer, &QTimer::timeout, this, &JobsTableView::showPendingToolTip);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // Pressed and released on the same cell.
        const JobsColumn& column = m_model->columns()[index.column()];
        if (column.kind == JobsCellKind::selectableText)
            edit(index);
        else if (column.kind == JobsCellKind::iconButton &&
                 !index.data(JobsRole::Button).toString().isEmpty())
            emit buttonClicked(index);
    });
    // The remembered row may no longer exist after a reset. The next mouse move sets it again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_hoveredRow = -1; });
    applyColumns();
    // The style sheet goes first, since its fonts and padding are part of what the widths are
    // measured from.
    components::watchTheme(this, [this] {
        applyTheme();
        widenColumnsToTexts();
    });
    applyTheme();
    widenColumnsToTexts();
}

// Puts each column back to its starting width, dropping what the user dragged, then widens those
// whose texts need more. Relies on the model already having its columns.
void JobsTableView::applyColumns()
{
    QHeaderView* header = horizontalHeader();
    const QList<JobsColumn>& columns = m_model->columns();
    bool stretch = false;
    for (int i = 0; i < columns.size(); ++i) {
        header->setSectionResizeMode(i, columns[i].fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        header->resizeSection(i, columns[i].width);
        // A stretching column counts only in last place, because the header can stretch no other
        // section here.
        stretch |= columns[i].stretches && i == columns.size() - 1;
    }
    header->setStretchLastSection(stretch);
    widenColumnsToTexts();
}

// Takes the larger of header and sample. A sample measuring 70 pixels needs 70 + 2 * 8 + 2 = 88,
// which beats a header of 80. With neither text the result is 0, so the column keeps its width.
int JobsTableView::neededColumnWidth(int column) const
{
    const JobsColumn& c = m_model->columns()[column];
    int width = 0;
    if (!c.header.isEmpty())
        width = horizontalHeader()->sectionSizeHint(column); // the text and the style's padding
    if (!c.sample.isEmpty())
        width = std::max(width, fontMetrics().horizontalAdvance(c.sample) + 2 * kCellPadding + 2);
    return width;
}

void JobsTableView::widenColumnsToTexts()
{
    // Another language or font may need more room; what the user widened stays.
    ensurePolished();
    // Polishing applies the style sheet; measured before that, the header would give sizes for the
    // wrong font and padding.
    horizontalHeader()->ensurePolished();
    QHeaderView* header = horizontalHeader();
    const int last = int(m_model->columns().size()) - 1;
    for (int i = 0; i <= last; ++i) {
        // A stretched last section gets its size from the header, so setting one here would work
        // against it.
        if (i == last && header->stretchLastSection())
            continue;
        const int needed = neededColumnWidth(i);
        // Columns only ever grow here, which makes repeated calls from theme and font changes
        // harmless.
        if (header->sectionSize(i) < needed)
            header->resizeSection(i, needed);
    }
}

// Colours the frame, headers, scroll bars and the cell editor; the cells take theirs from the
// delegate. The rules are bound to object names, so renaming the table or the editor would
// silently drop its style.
void JobsTableView::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    const QString onSurface = theme.colors.onSurface.name();
    const QString bright = theme.colors.surfaceBright.name();
    setStyleSheet(
        QStringLiteral("QTableView#jobsTable { border: 1px solid grey; background: %1; color: %2; }"
                       "QTableView#jobsTable QHeaderView { background: %1; border: none; }"
                       "QTableView#jobsTable QHeaderView::section { background: %1; color: %2; "
                       "border: none; border-bottom: 1px solid grey; padding: 0 8px; }"
                       "QTableView#jobsTable QScrollBar:horizontal { height: 10px; background: "
                       "transparent; }"
                       "QTableView#jobsTable QScrollBar:vertical { width: 10px; background: transparent; }"
                       "QTableView#jobsTable QScrollBar::handle { background: grey; border-radius: 4px; "
                       "min-width: 20px; min-height: 20px; }"
                       "QTableView#jobsTable QScrollBar::add-line, QTableView#jobsTable "
                       "QScrollBar::sub-line { width: 0; height: 0; }"
                       "QLineEdit#jobsCellText { background: %1; color: %2; padding: 0 6px; }")
            .arg(bright, onSurface));
    // The delegate reads the theme while painting, so the cells need a repaint of their own.
    viewport()->update();
}

void JobsTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // The fonts of a new language arrive after its theme.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        widenColumnsToTexts();
}

bool JobsTableView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Reporting the event as handled keeps Qt from showing its own tooltip beside the delayed
        // one.
        return true; // shown by the timer, after the pointer has rested
    case QEvent::Leave:
        m_toolTipTimer.stop();
        // Forgetting the cell makes a return to the same one count as a new entry, which starts
        // the delay again.
        m_toolTipIndex = QModelIndex();
        if (m_hoveredRow != -1) {
            m_hoveredRow = -1;
            viewport()->update();
        }
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void JobsTableView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const int row = index.isValid() ? index.row() : -1;
    // Repaints only when the row changes, not for each pixel the pointer moves.
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        viewport()->update();
    }
    // Stored on each move, so the tip appears where the pointer is when the delay ends and not
    // where it entered the cell.
    m_lastPos = pos;
    // The delay counts from entering the cell; moves inside it do not restart it. A cell without a
    // tip stops the timer, so the previous cell's tip cannot appear late.
    if (QPersistentModelIndex(index) != m_toolTipIndex) {
        m_toolTipIndex = index;
        QToolTip::hideText();
        if (index.isValid() && !index.data(Qt::ToolTipRole).toString().isEmpty())
            m_toolTipTimer.start();
        else
            m_toolTipTimer.stop();
    }
    QTableView::mouseMoveEvent(event);
}

void JobsTableView::showPendingToolTip()
{
    // The index is persistent and turns invalid when its row is removed during the delay. The text
    // is read only now, so a changed cell shows its current tip.
    if (!m_toolTipIndex.isValid())
        return;
    const QString text = m_toolTipIndex.data(Qt::ToolTipRole).toString();
    if (text.isEmpty())
        return;
    // Passing the cell's rectangle makes Qt hide the tip once the pointer leaves that cell.
    QToolTip::showText(viewport()->mapToGlobal(m_lastPos), plainToolTip(text), viewport(),
                       visualRect(m_toolTipIndex));
}
