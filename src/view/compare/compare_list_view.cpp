/*
 * Paints a two-sided comparison as one scrolling list and turns mouse input into row positions.
 * The scroll bar's value is the one scroll offset: painting, tooltips, taps and the drag band all
 * convert between viewport y and rows with it and the row pitch. Header and rows split their width
 * with the same function, which keeps the columns in line. The view holds no rows itself but reads
 * them from the result it was given, so refresh() has to follow a change in the number of shown
 * rows.
 */
#include "view/compare/compare_list_view.h"

#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "util/file_size_formatter.h"
#include "view/compare/compare_images.h"
#include "view/components/component_support.h"
#include "view/components/elided_label.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolTip>

namespace {

// Widths in logical pixels: the padding at both ends of a side's cell, the box between the sides,
// and the size and time columns. The name column takes what these leave over.
constexpr int kSide = 8;
constexpr int kCentre = 25;
constexpr int kSizeBox = 85;
constexpr int kTimeBox = 130;

QColor surfaceBright(const ColorScheme& c)
{
    return c.surfaceBright.isValid() ? c.surfaceBright : c.surface;
}

// The left cell, the centre box and the right cell of a row band.
struct RowParts
{
    QRect left, centre, right;
};

// A band 1025 px wide leaves 1000 beside the centre box: the left cell starts at 8 and is 484
// wide, the centre box covers 500 to 524, and the right cell starts at 533, again 484 wide. An odd
// pixel goes to the right cell.
RowParts partsOf(const QRect& band)
{
    const int free = band.width() - kCentre;
    const int half = free / 2;
    RowParts parts;
    parts.left = QRect(band.left() + kSide, band.top(), half - 2 * kSide, band.height());
    parts.centre = QRect(band.left() + half, band.top(), kCentre, band.height());
    parts.right =
        QRect(band.left() + half + kCentre + kSide, band.top(), free - half - 2 * kSide, band.height());
    return parts;
}

} // namespace

std::optional<CompareImage> CompareListView::centreImage(const CompareItem& row)
{
    // A failed listing marks a file here but not a folder, so a folder with a copy direction keeps
    // its arrow. Without a direction, in the `none` case below, a failed listing shows for folders
    // too. An equal row ignores both errors.
    const bool error = row.hasError || (row.listError && !row.isDir);
    switch (row.type) {
    case FileComparisonType::copyToRight:
        return error ? CompareImage::anyError : CompareImage::arrowRightCopy;
    case FileComparisonType::copyToLeft:
        return error ? CompareImage::anyError : CompareImage::arrowLeftCopy;
    case FileComparisonType::equal:
        return CompareImage::equal;
    case FileComparisonType::notEqual:
        // A different file whose copy failed is still different, and shows that it failed.
        return error ? CompareImage::anyError : CompareImage::equalNot;
    case FileComparisonType::none:
        return row.listError ? std::optional<CompareImage>(CompareImage::anyError) : std::nullopt;
    }
    return std::nullopt;
}

CompareColumnHeader::CompareColumnHeader(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(22);
    for (ElidedLabel*& title : m_titles)
        title = new ElidedLabel(QString(), this);
    applyTheme();
    components::watchTheme(this, [this] { applyTheme(); });
}

void CompareColumnHeader::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    const AppLocalizations& l10n = AppLocalizations::current();
    const QString texts[] = {l10n.name(), l10n.size(), l10n.dateModified()};
    for (int i = 0; i < 6; ++i) {
        ElidedLabel* title = m_titles[i];
        title->setFont(theme.font(12, 700));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, theme.colors.onSurface);
        title->setPalette(palette);
        // Titles 0 to 2 belong to the left side and 3 to 5 to the right, so i % 3 picks the text:
        // title 4 gets the size.
        title->setFullText(texts[i % 3]);
    }
    update();
}

void CompareColumnHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const RowParts parts = partsOf(rect());
    int i = 0;
    for (const QRect& cell : {parts.left, parts.right}) {
        const QRect name = cell.adjusted(0, 0, -(kSizeBox + kTimeBox), 0);
        // The index runs on from the left cell into the right one, so the order of these three
        // calls must match the order of the texts in applyTheme().
        m_titles[i++]->setGeometry(name);
        m_titles[i++]->setGeometry(QRect(name.right() + 1, cell.top(), kSizeBox, cell.height()));
        m_titles[i++]->setGeometry(QRect(name.right() + 1 + kSizeBox, cell.top(), kTimeBox, cell.height()));
    }
}

void CompareColumnHeader::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = currentAppTheme();
    QPainter p(this);
    p.fillRect(rect(), surfaceBright(theme.colors));
    p.setPen(withAlpha(theme.colors.onSurface, 100));
    p.drawLine(0, 0, 0, height());
    p.drawLine(width() - 1, 0, width() - 1, height());
}

CompareListView::CompareListView(CompareResult* result, QWidget* parent)
    : QAbstractScrollArea(parent), m_result(result)
{
    // With the bar shown even for a short list, the columns do not shift when rows arrive and
    // scrolling becomes possible.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(false);
    // The animation moves the scroll bar's value, so painting and hit tests follow it through
    // offset() at each step.
    m_scroll = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scroll->setDuration(300);
    m_scroll->setEasingCurve(QEasingCurve::InOutCubic);
    refresh();
}

int CompareListView::offset() const
{
    return verticalScrollBar()->value();
}

void CompareListView::refresh()
{
    // The range ends where the last row meets the bottom edge: 100 rows in a viewport of 520 px
    // give 2600 - 520 = 2080. A list that fits gives 0 and does not scroll.
    const int content = m_result->visibleCount() * kPitch;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(kPitch);
    viewport()->update();
}

void CompareListView::scrollToPosition(int position)
{
    if (position < 0)
        return;
    // Position 40 in a viewport of 520 px gives 1040 - 260 + 13 = 793, which brings the row's
    // middle, at 1053, to y 260. Rows near either end are held by the clamp and stay off the
    // middle.
    const int target = std::clamp(position * kPitch - viewport()->height() / 2 + kPitch / 2,
                                  verticalScrollBar()->minimum(), verticalScrollBar()->maximum());
    // A scroll under way is stopped and the new one starts from where the list stands now, so
    // repeated calls do not make it jump.
    m_scroll->stop();
    m_scroll->setStartValue(verticalScrollBar()->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void CompareListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    refresh();
}

QString CompareListView::timeText(const QString& modTime)
{
    if (modTime.isEmpty())
        return QString();
    QDateTime time = QDateTime::fromString(modTime, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(modTime, Qt::ISODate);
    if (!time.isValid()) {
        // More fraction digits than milliseconds: drop the rest of them.
        static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
        // The pattern keeps the point and three digits, and what follows the fraction stays:
        // ".123456789Z" becomes ".123Z".
        QString trimmed = modTime;
        trimmed.replace(fraction, QStringLiteral("\\1"));
        time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    if (!time.isValid())
        return QString();
    // A stamp with an offset is shown in UTC, so 12:00+02:00 reads 10:00; one without a zone is
    // printed as it was parsed.
    if (time.timeSpec() == Qt::OffsetFromUTC || time.timeSpec() == Qt::UTC)
        time = time.toUTC();
    return time.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

void CompareListView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const AppTheme& theme = currentAppTheme();
    p.fillRect(viewport()->rect(), theme.colors.surface);
    const int top = offset();
    // The first row may be cut by the top edge: an offset of 60 gives row 2 at y 52 - 60 = -8. The
    // loop ends at the first row that starts below the viewport, so the cost does not grow with
    // the length of the list.
    const int first = top / kPitch;
    const int width = viewport()->width();
    for (int position = first; position < m_result->visibleCount(); ++position) {
        const int y = position * kPitch - top;
        if (y > viewport()->height())
            break;
        paintRow(p, position, QRect(0, y, width, kPitch - 1));
        p.fillRect(QRect(0, y + kPitch - 1, width, 1), withAlpha(theme.dividerColor, 200));
    }
    if (m_dragging && m_dragStart && m_dragEnd) {
        // A drag may go up or to the left, which gives a negative size until the rectangle is
        // normalized. The band is painted after the rows because its translucent fill has to lie
        // over them.
        const QRectF band = QRectF(*m_dragStart, *m_dragEnd).normalized();
        p.fillRect(band, withAlpha(theme.colors.primary, 50));
        p.setPen(QPen(theme.colors.primary, 1));
        p.drawRect(band);
    }
    p.setPen(withAlpha(theme.dividerColor, 200));
    p.drawLine(0, 0, 0, viewport()->height());
    p.drawLine(width - 1, 0, width - 1, viewport()->height());
}

void CompareListView::paintRow(QPainter& p, int position, const QRect& band)
{
    const AppTheme& theme = currentAppTheme();
    // A position counts shown rows and must pass through rowAt() before it may index rows().
    const CompareItem& row = m_result->rows()[static_cast<size_t>(m_result->rowAt(position))];
    const bool folderRow = (row.leftItem && row.leftItem->IsDir) || (row.rightItem && row.rightItem->IsDir);
    QColor background = m_result->isPositionSelected(position) ? QColor(0, 0, 255, 51)
                        : folderRow                            ? theme.colors.surface
                                                               : withAlpha(surfaceBright(theme.colors), 200);
    // The background can be translucent, so an opaque surface goes below it. The blend worked out
    // for the centre image relies on these two layers.
    p.fillRect(band, theme.colors.surface);
    p.fillRect(band, background);
    const RowParts parts = partsOf(band);
    paintCell(p, row, true, parts.left);
    paintCell(p, row, false, parts.right);
    if (const std::optional<CompareImage> image = centreImage(row)) {
        const QRect box(parts.centre.center().x() - 10 + 1, parts.centre.center().y() - 10 + 1, 20, 20);
        // On the row as it is painted: the selection's tint or the row's own ground.
        const QColor surface = theme.colors.surface;
        // The image needs one opaque colour to contrast with, so the two fills are mixed by hand.
        // The selection's blue at alpha 51 / 255 = 0.2 over a white surface gives about (204, 204,
        // 255).
        const qreal a = background.alphaF();
        QColor ground;
        ground.setRgbF(background.redF() * a + surface.redF() * (1 - a),
                       background.greenF() * a + surface.greenF() * (1 - a),
                       background.blueF() * a + surface.blueF() * (1 - a));
        p.drawPixmap(box, compareImage(*image, ground, devicePixelRatioF()));
    }
}

QString CompareListView::sizeText(const CompareItem& row, bool left)
{
    const std::optional<CompactFileItem>& item = left ? row.leftItem : row.rightItem;
    const std::optional<CompactFileItem>& other = left ? row.rightItem : row.leftItem;
    if (!item)
        return QString();
    const QString readable = FileSizeFormatter::readableFileSize(item->Size);
    // The test reads the same from either side, so both cells of a row change to exact bytes
    // together. A folder, a missing other side or equal sizes keep the readable form.
    if (item->IsDir || !other || other->IsDir || other->Size == item->Size ||
        FileSizeFormatter::readableFileSize(other->Size) != readable)
        return readable;
    return QString::number(item->Size) + QStringLiteral(" B");
}

void CompareListView::paintCell(QPainter& p, const CompareItem& row, bool left, const QRect& cell)
{
    const std::optional<CompactFileItem>& item = left ? row.leftItem : row.rightItem;
    if (!item)
        return;
    const AppTheme& theme = currentAppTheme();
    p.setFont(theme.font(13));
    const QFontMetrics metrics(p.font());
    if (item->IsDir) {
        p.drawPixmap(QRect(cell.left(), cell.center().y() - 9, 20, 20),
                     compareImage(CompareImage::folder, true, devicePixelRatioF()));
        // A folder shows neither size nor time, so its name may use the whole cell after the icon.
        const QRect name = cell.adjusted(28, 0, 0, 0);
        p.setPen(withAlpha(theme.colors.onSurface, 200));
        p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(item->Name, Qt::ElideRight, name.width()));
        return;
    }
    const QRect name = cell.adjusted(0, 0, -(kSizeBox + kTimeBox), 0);
    p.setPen(theme.colors.onSurface);
    p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(item->Name, Qt::ElideRight, name.width()));
    p.drawText(QRect(name.right(), cell.top(), kSizeBox, cell.height()), Qt::AlignVCenter | Qt::AlignLeft,
               sizeText(row, left));
    p.drawText(QRect(name.right() + kSizeBox, cell.top(), kTimeBox, cell.height()),
               Qt::AlignVCenter | Qt::AlignLeft, timeText(item->ModTime.toString()));
}

QString CompareListView::toolTipAt(const QPoint& pos) const
{
    // The same arithmetic as in painting, turned round; `pos` has to be in viewport coordinates. A
    // point below the last row is expected to come back as a negative row.
    const int position = (pos.y() + offset()) / kPitch;
    const int row = m_result->rowAt(position);
    if (row < 0)
        return QString();
    const CompareItem& item = m_result->rows()[static_cast<size_t>(row)];
    const RowParts parts = partsOf(QRect(0, 0, viewport()->width(), kPitch - 1));
    // The centre box counts as the right side, so a pointer on the image gets the right item's
    // name.
    const bool left = pos.x() < parts.centre.left();
    const std::optional<CompactFileItem>& side = left ? item.leftItem : item.rightItem;
    if (!side)
        return QString();
    const QRect cell = left ? parts.left : parts.right;
    if (side->IsDir)
        return side->Name;
    const int nameEnd = cell.right() - (kSizeBox + kTimeBox);
    if (pos.x() < nameEnd)
        return side->Name;
    if (pos.x() < nameEnd + kSizeBox)
        return sizeText(item, left);
    return timeText(side->ModTime.toString());
}

bool CompareListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        // The event is consumed even when there is no text, after a tooltip still on display has
        // been taken away.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CompareListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press only remembers its point. A move of 4 px or more makes it a drag; a release before
    // that makes it a tap.
    m_pressAt = event->position();
}

void CompareListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    if (!m_dragging) {
        // The distance is |dx| + |dy|: 2 px across and 1 px down make 3, which is still a tap.
        if ((event->position() - *m_pressAt).manhattanLength() < 4)
            return;
        // Drag start: the band opens at the press and the selection is emptied.
        m_dragging = true;
        m_dragStart = *m_pressAt;
        m_result->clearSelection();
    }
    m_dragEnd = event->position();
    // The selection is worked out anew from the drag's start to the pointer on each move, so rows
    // drop out again when the band shrinks. Both y values are in the viewport, hence the offset.
    m_result->selectBand(m_dragStart->y(), m_dragEnd->y(), offset(), kPitch);
    viewport()->update();
    if (onSelectionDragged)
        onSelectionDragged();
}

void CompareListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    const QPointF at = *m_pressAt;
    m_pressAt.reset();
    if (m_dragging) {
        m_dragging = false;
        m_dragStart.reset();
        m_dragEnd.reset();
        viewport()->update();
        // isDragging() is already false at this call, so the receiver can tell the end of a drag
        // from a move within it.
        if (onSelectionDragged)
            onSelectionDragged();
        return;
    }
    // The row is taken from the press and not from the release, so a slight slip across a row's
    // edge still taps the row first hit. A click below the last row reports nothing.
    const int position = static_cast<int>((at.y() + offset()) / kPitch);
    if (position < m_result->visibleCount() && onTap)
        onTap(position, event->modifiers());
}

// One notch of a usual wheel has an angle delta of 120 and so moves the list 120 px, between four
// and five rows; a device that gives pixel distances is followed exactly.
void CompareListView::wheelEvent(QWheelEvent* event)
{
    // At once, by the event's own distance.
    const int delta = event->pixelDelta().isNull() ? event->angleDelta().y() : event->pixelDelta().y();
    // A running animation would overwrite the new value at its next step.
    m_scroll->stop();
    verticalScrollBar()->setValue(
        std::clamp(offset() - delta, verticalScrollBar()->minimum(), verticalScrollBar()->maximum()));
    event->accept();
}
