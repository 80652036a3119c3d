/*
 * Fits one-line texts into the width they get and offers the whole text where it is cut. The label
 * keeps its full text apart from the text QLabel draws: refit() derives the drawn part whenever
 * the text, size, font or style changes, while the size hints measure the full text, so cutting
 * never shrinks what the label asks for. The header stores no cut titles but works them out from
 * the model and the section size when it paints or shows a tooltip. The line edit helper only
 * measures, for callers that want to make room for a whole hint.
 */
#include "view/components/elided_label.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QStyleOption>
#include <QToolTip>
#include <algorithm>

namespace {

const QChar kEllipsis(0x2026);

} // namespace

// ---- label ------------------------------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Text that looks like markup is shown literally, which is also how the font metrics measure
    // it.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    // Needed even if the drawn part stays the same, since the hints depend on the full text.
    updateGeometry();
    refit();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSize text = fontMetrics().size(Qt::TextSingleLine, m_full);
    // The font's height is the least, so an empty label still takes the height of a line.
    return QSize(text.width() + m.left() + m.right() + 2 * margin(),
                 std::max(text.height(), fontMetrics().height()) + m.top() + m.bottom() + 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // For a text of three letters or fewer the "…" would only add width, so the smaller of the two
    // measures is the minimum.
    const int few = fontMetrics().horizontalAdvance(m_full.left(3) + kEllipsis);
    const int whole = fontMetrics().horizontalAdvance(m_full);
    return QSize(std::min(few, whole) + m.left() + m.right() + 2 * margin(), sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Both can change the letter widths, and with them the hints and the place of the cut.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        refit();
    }
}

void ElidedLabel::refit()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().horizontalAdvance(m_full) <= room
                              ? m_full
                              : fontMetrics().elidedText(m_full, m_mode, std::max(0, room));
    // Setting a text makes QLabel ask for a new layout, which can resize the label and lead back
    // here; skipping an equal text ends that round.
    if (shown != text())
        setText(shown);
    // The tooltip is empty only when the text fits and it was not asked for at all times.
    const QString tip = shown == m_full && !m_alwaysToolTip ? QString() : m_full;
    if (toolTip() != tip)
        setToolTip(tip);
}

// ---- header -----------------------------------------------------------------------------------

ElidingHeaderView::ElidingHeaderView(int padding, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_padding(padding)
{
    setTextElideMode(Qt::ElideRight);
}

QString ElidingHeaderView::title(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
}

QString ElidingHeaderView::shownTitle(int logicalIndex) const
{
    const QString whole = title(logicalIndex);
    const bool marked = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    // With a padding of 6 the margin is 16, so a 100 px section has 84 px for its title, or 64
    // when it carries the sort mark.
    const int room = sectionSize(logicalIndex) - titleMargin() - (marked ? kSortMarkWidth : 0);
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    return metrics.elidedText(whole, Qt::ElideRight, std::max(0, room));
}

int ElidingHeaderView::leastSectionSize(const QString& title) const
{
    const QFontMetrics metrics = fontMetrics();
    const QString few = title.size() <= kLeastLetters ? title : title.left(kLeastLetters) + kEllipsis;
    // The whole title can be narrower than its first letters with "…", as with four thin letters;
    // the smaller width is then enough.
    return std::min(metrics.horizontalAdvance(title), metrics.horizontalAdvance(few)) + titleMargin();
}

int ElidingHeaderView::titleMargin() const
{
    // A few pixels beyond the style's own room, so that it draws the title as it is given.
    return 2 * m_padding + 4;
}

void ElidingHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    // The base class goes first because it fills in the model's title, which is then replaced by
    // the cut one.
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (orientation() == Qt::Horizontal)
        option->text = shownTitle(logicalIndex);
}

bool ElidingHeaderView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && orientation() == Qt::Horizontal) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        // The section is negative where the pointer is past the last one. Hiding in the other case
        // removes a tooltip left from a neighbouring cut title.
        if (section >= 0 && shownTitle(section) != title(section))
            QToolTip::showText(help->globalPos(), title(section), viewport());
        else
            QToolTip::hideText();
        // Handled in both cases, so the base class does not show a tooltip of its own.
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

// ---- line edit hint ---------------------------------------------------------------------------

int wholeHintWidth(const QLineEdit* edit)
{
    // The style may set font and padding only when it polishes the widget, so measuring an edit
    // not yet shown would otherwise use the wrong values.
    const_cast<QLineEdit*>(edit)->ensurePolished();
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins text = edit->textMargins();
    const QFontMetrics metrics = edit->fontMetrics();
    // The line edit keeps 2 pixels at each side of its text, and the letters' bearings.
    const int bearings = std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
    // The edit's width less its contents is what frame and padding take, whatever its present
    // size. An edit of 100 px with 92 px of contents, no margins or bearings and a 120 px hint
    // gives 8 + 4 + 120 + 1 = 133.
    return edit->width() - contents.width() + text.left() + text.right() + 2 * 2 + bearings +
           metrics.horizontalAdvance(edit->placeholderText()) + 1;
}
