#include "view/explorer/explorer_widgets.h"

#include "util/theme_style.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

ProgressSpinner::ProgressSpinner(int diameter, qreal lineWidth, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_lineWidth(lineWidth), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("progressSpinner"));
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void paintSpinnerArc(QPainter& painter, const QRectF& rect, qreal lineWidth, const QColor& color, int angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
    painter.drawArc(arc, -angle * 16, 270 * 16);
    painter.restore();
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box((width() - m_diameter) / 2.0, (height() - m_diameter) / 2.0, m_diameter, m_diameter);
    paintSpinnerArc(painter, box, m_lineWidth, currentAppTheme().colors.primary, m_angle);
}

void ProgressSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ProgressSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void showErrorSnackBar(QWidget* host, const QString& text, int ms)
{
    if (!host)
        return;
    QWidget* window = host->window();
    auto* bar = new QLabel(text, window);
    bar->setObjectName(QStringLiteral("errorSnackBar"));
    bar->setStyleSheet(
        QStringLiteral("background: #D32F2F; color: white; padding: 10px 16px; border-radius: 4px;"));
    bar->setWordWrap(true);
    bar->setMaximumWidth(std::max(200, window->width() - 40));
    bar->adjustSize();
    bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - 20);
    bar->show();
    bar->raise();
    QTimer::singleShot(ms, bar, [bar] { bar->deleteLater(); });
}
