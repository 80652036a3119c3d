/*
 * Turns a 270 degree arc by 30 degrees every 80 ms, a full turn in 960 ms.
 */
#include "view/compare/compare_spinner.h"

#include "model/theme_style.h"

#include <QPainter>
#include <QTimer>

CompareSpinner::CompareSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(36, 20);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    timer->start(80);
}

void CompareSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(currentAppTheme().colors.primary, 2));
    // Angles count in sixteenths of a degree, anticlockwise, so the negative start turns the arc
    // clockwise.
    p.drawArc(QRectF(9, 1, 18, 18), -m_angle * 16, 270 * 16);
}
