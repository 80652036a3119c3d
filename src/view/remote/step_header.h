/*
 * Paints a four-part strip of numbered steps and turns mouse releases into step numbers. The owner
 * pushes the whole display state in through setState, and stepRect supplies the same geometry to
 * painting and to hit testing, so what is drawn and what reacts cannot drift apart. A click only
 * goes out through the callback: the highlighted step stays as it was until the owner calls
 * setState again.
 */
#pragma once

#include "model/theme_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

namespace remotewizard {

// The four step titles; a click on one makes that step current.
class StepHeader : public QWidget
{
public:
    explicit StepHeader(std::function<void(int)> onClicked, QWidget* parent = nullptr)
        : QWidget(parent), m_onClicked(std::move(onClicked))
    {
        setFixedHeight(35);
        setCursor(Qt::PointingHandCursor);
    }

    void setState(int current, const std::array<bool, 4>& complete, const QStringList& titles)
    {
        m_current = current;
        m_complete = complete;
        m_titles = titles;
        update();
    }

    // The area of step `step` (1 to 4).
    QRect stepRect(int step) const
    {
        // Integer division: at a width of 403 each step gets 100 pixels, and the 3 left over at
        // the right edge belong to no step, so a release there reports nothing.
        const int width = this->width() / 4;
        return QRect((step - 1) * width, 0, width, height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& theme = currentAppTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int step = 1; step <= 4; ++step) {
            const QRect area = stepRect(step);
            const bool current = step == m_current;
            const bool done = m_complete[step - 1];
            // value() gives an empty string when fewer than four titles are set, as before the
            // first setState.
            const QString title = m_titles.value(step - 1);
            QFont font = theme.font(14, current || done ? 700 : 400);
            const int textWidth = QFontMetrics(font).horizontalAdvance(title);
            const int total = 24 + 8 + textWidth;
            // Centres circle, gap and title as one group: with a 60 pixel title in a 200 pixel
            // area the total is 92 and the group starts 54 pixels in. A title too wide for its
            // area starts at the left edge instead.
            const int left = area.left() + qMax(0, (area.width() - total) / 2);
            const QRectF circle(left, area.center().y() - 12, 24, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(current || done ? theme.colors.primary : withAlpha(theme.textColor, 90));
            p.drawEllipse(circle);
            p.setPen(QPen(theme.colors.onPrimary, 2));
            // A completed step that is also the current one keeps its number; the mark appears
            // once another step is current.
            if (done && !current) {
                // The check mark.
                QPainterPath check;
                check.moveTo(circle.left() + 6.5, circle.center().y());
                check.lineTo(circle.left() + 10.5, circle.center().y() + 4.5);
                check.lineTo(circle.left() + 17.5, circle.center().y() - 4.5);
                p.setBrush(Qt::NoBrush);
                p.drawPath(check);
            } else {
                p.setFont(theme.font(12, 700));
                p.drawText(circle, Qt::AlignCenter, QString::number(step));
            }
            p.setPen(theme.textColor);
            p.setFont(font);
            p.drawText(QRectF(circle.right() + 8, area.top(), textWidth + 2, area.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, title);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The point of release decides, not the point of the press.
        for (int step = 1; step <= 4; ++step)
            if (stepRect(step).contains(event->position().toPoint()) && m_onClicked)
                m_onClicked(step);
    }

private:
    std::function<void(int)> m_onClicked;
    int m_current = 1;
    std::array<bool, 4> m_complete{};
    QStringList m_titles;
};

} // namespace remotewizard
