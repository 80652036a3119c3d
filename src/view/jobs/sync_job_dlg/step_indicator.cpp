/*
 * Shows one entry of a step list and hands clicks on it to a callback. The constructor builds the
 * labels once, while setState restyles the title and can be called as often as the state changes.
 * A click alters nothing here, so the owner has to call setState afterwards.
 */
#include "view/jobs/sync_job_dlg/step_indicator.h"

#include "l10n/app_localizations.h"
#include "model/theme_style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

StepIndicator::StepIndicator(int step, const QString& title, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("stepIndicator%1").arg(step));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 10);
    column->setSpacing(2);
    auto* number = new QLabel(AppLocalizations::current().step() + QLatin1Char(' ') + QString::number(step));
    number->setFont(currentAppTheme().textTheme.bodyMedium);
    column->addWidget(number);
    m_title = new QLabel(title);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    setState(false, false);
}

void StepIndicator::setState(bool current, bool visited)
{
    m_current = current;
    m_visited = visited;
    const AppTheme& theme = currentAppTheme();
    QFont font = theme.font(current ? 15 : 14, current ? 700 : 400);
    // The dark theme's primary is too dark to read on the dialog's grey: a lighter shade of it.
    const QColor visitedColour =
        theme.isDark() ? legibleOn(theme.colors.primary, theme.dialogColor) : theme.colors.primary;
    // Current wins over visited: a step that is both gets the surface colour and the bold font.
    QColor colour = current   ? theme.colors.onSurface
                    : visited ? visitedColour
                              : theme.colors.onSecondary;
    m_title->setFont(font);
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, colour);
    m_title->setPalette(p);
}

void StepIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    // Acting on release lets the user press, drag off the entry and let go without choosing it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}
