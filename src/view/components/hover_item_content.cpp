/*
 * Builds a menu row from a fixed-width box and a label, then restyles the label on hover and theme
 * changes. Construction, pointer events and the theme watcher all go through applyLook(), which
 * reads the hover flag and current theme afresh. The flag must therefore change before that call.
 */
#include "view/components/hover_item_content.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kGap = 10;
constexpr int kLabelPixelSize = 14;

} // namespace

HoverableItemContent::HoverableItemContent(QWidget* leading, const QString& label, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(label))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    auto* box = new QWidget(this);
    box->setFixedWidth(kLeadingWidth);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    // A null leading widget leaves the box empty but still at its full width, so labels start at
    // the same place in rows with and without one.
    if (leading)
        boxLayout->addWidget(leading, 0, Qt::AlignCenter);
    row->addWidget(box);
    row->addWidget(m_label, 1);
    // Plain text keeps QLabel from detecting markup: a label such as "<b>x</b>" appears literally.
    m_label->setTextFormat(Qt::PlainText);
    applyLook();
    components::watchTheme(this, [this] { applyLook(); });
}

QColor HoverableItemContent::labelColor() const
{
    const QColor onSurface = currentAppTheme().colors.onSurface;
    return m_hovered ? onSurface : withAlpha(onSurface, 150);
}

void HoverableItemContent::applyLook()
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, labelColor());
    m_label->setPalette(pal);
    m_label->setFont(currentAppTheme().font(kLabelPixelSize, labelWeight()));
}

void HoverableItemContent::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    applyLook();
    QWidget::enterEvent(event);
}

void HoverableItemContent::leaveEvent(QEvent* event)
{
    m_hovered = false;
    applyLook();
    QWidget::leaveEvent(event);
}
