/*
 * Shows a short notice near the bottom of a window, as a child widget and not a window of its own.
 * showSnackbar() picks the host, and the constructor styles, sizes, places and shows the notice.
 * It then removes itself after a delay or on a mouse press, whichever comes first.
 */
#include "view/components/snackbar.h"

#include "model/theme_style.h"
#include "view/dlg_util.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kShownMs = 3000;

class Snackbar : public QWidget
{
public:
    Snackbar(QWidget* host, const QString& title, const QString& message) : QWidget(host)
    {
        setObjectName(QStringLiteral("snackbar"));
        // A QWidget subclass does not paint its style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground);
        const AppTheme& theme = currentAppTheme();
        // The inverse of the surface, as notices of this kind are drawn.
        const QColor background = theme.isDark() ? theme.colors.onSurface : QColor(0x32, 0x32, 0x32);
        const QColor text = theme.isDark() ? theme.colors.surface : QColor(Qt::white);
        setStyleSheet(
            QStringLiteral("#snackbar { background: %1; border-radius: 6px; } QLabel { color: %2; }")
                .arg(background.name(QColor::HexArgb), text.name(QColor::HexArgb)));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 10, 16, 10);
        auto* titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("snackbarTitle"));
        titleLabel->setFont(theme.font(14, 700));
        auto* messageLabel = new QLabel(message, this);
        messageLabel->setObjectName(QStringLiteral("snackbarMessage"));
        messageLabel->setWordWrap(true);
        column->addWidget(titleLabel);
        column->addWidget(messageLabel);
        // Leaves 20 px on each side within limits of 240 and 480: a host 400 wide gives 360, one
        // of 1000 gives 480, and one of 260 gives 240.
        const int width = std::min(480, std::max(240, host->width() - 40));
        setFixedWidth(width);
        // The width is fixed first because the wrapped message's height depends on it, and move()
        // below needs the final height.
        adjustSize();
        move((host->width() - this->width()) / 2, host->height() - height() - 24);
        raise();
        show();
        QTimer::singleShot(kShownMs, this, &QObject::deleteLater);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        // Deferred, since the widget is still handling this event; deletion also cancels the
        // pending timer.
        deleteLater();
    }
};

} // namespace

QWidget* showSnackbar(QWidget* context, const QString& title, const QString& message)
{
    QWidget* host = context ? context->window() : scaffoldContext();
    if (!host)
        host = QApplication::activeWindow();
    // With no window to sit in, nothing is shown and the caller gets null.
    if (!host)
        return nullptr;
    return new Snackbar(host, title, message);
}
