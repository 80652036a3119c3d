/*
 * Draws a three-quarter arc that a timer turns while the widget is shown; hiding it stops the
 * timer, so a hidden spinner costs no repaints.
 */
#include "view/remote/progress_spinner.h"

#include "model/theme_style.h"

#include <QPainter>

ProgressSpinner::ProgressSpinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 steps of 12 degrees at 40 ms make one turn in 1.2 seconds.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ProgressSpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize ProgressSpinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = qMax(2.0, m_diameter / 9.0);
    // Without a valid colour set, the theme is read at each paint.
    QPen pen(m_color.isValid() ? m_color : currentAppTheme().colors.primary, width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(width, width, -width, -width);
    // Angles are in sixteenths of a degree, and the minus sign makes the arc turn clockwise.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void ProgressSpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}
