/*
 * Builds the program's standard dialogs around a shared frame and opens them without blocking.
 * Each takes its host widget from `hostFor`, and the ones with a message put it through
 * `scrollingWhenTall`, which fixes its size before the dialog is built. The alert, loading and
 * rich text dialogs delete themselves on close and are handed back already open. The confirm
 * dialog goes through `openAndAwait`, where `DialogClosed` suspends the calling task until the
 * dialog has finished or been destroyed, and where the deletion is done instead.
 */
#include "view/dlg_util.h"

#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "view/components/component_support.h"
#include "view/components/custom_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <coroutine>
#include <memory>

namespace {

// Resumes the waiting task once the dialog has finished or was destroyed, whichever comes
// first. The resumption is posted to the application, not to the dialog, so it survives the
// dialog's deletion.
class DialogClosed
{
public:
    explicit DialogClosed(QDialog* dialog) : m_dialog(dialog) {}

    // A null dialog does not suspend at all: the await gives the initial `m_result`, Rejected.
    bool await_ready() const noexcept { return !m_dialog; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        struct Wait
        {
            QMetaObject::Connection finished;
            QMetaObject::Connection destroyed;
            bool settled = false;
        };
        // Both connections share this record, so whichever signal comes first can drop the other.
        // `settled` makes a second call do nothing, because resuming the same coroutine handle
        // twice would be undefined behaviour.
        auto wait = std::make_shared<Wait>();
        auto settle = [this, wait, waiting](int result) {
            if (wait->settled)
                return;
            wait->settled = true;
            QObject::disconnect(wait->finished);
            QObject::disconnect(wait->destroyed);
            // `this` lives in the frame of the suspended task, so it may be written only until the
            // task resumes. The result is therefore stored before the resumption is posted.
            // Posting it also means that the task does not continue inside the dialog's own signal
            // or destructor.
            m_result = result;
            QTimer::singleShot(0, qApp, [waiting] { waiting.resume(); });
        };
        wait->finished = QObject::connect(m_dialog.data(), &QDialog::finished, qApp, settle);
        wait->destroyed = QObject::connect(m_dialog.data(), &QObject::destroyed, qApp,
                                           [settle] { settle(QDialog::Rejected); });
    }
    int await_resume() const noexcept { return m_result; }

private:
    QPointer<QDialog> m_dialog;
    int m_result = QDialog::Rejected;
};

// A guarded pointer, not an owner: it reads as null once the widget is destroyed, and `hostFor`
// then falls through to the active window.
QPointer<QWidget>& scaffold()
{
    static QPointer<QWidget> widget;
    return widget;
}

// The caller's widget comes first, then the scaffold, then the active window. The result can still
// be null when the program has no active window, so users of it must accept a null host.
QWidget* hostFor(QWidget* context)
{
    if (context)
        return context;
    if (scaffold())
        return scaffold();
    return QApplication::activeWindow();
}

QPushButton* textButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(QStringLiteral("dialogTextButton"));
    return button;
}

QLabel* messageLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMaximumWidth(560);
    return label;
}

// The message in an area that scrolls once the text is taller than three fifths of the window
// (or the screen, when that is smaller), so that a long text (an engine's usage text) never
// pushes the dialog and its button out of sight.
QWidget* scrollingWhenTall(QLabel* label, QWidget* host)
{
    const QWidget* window = host ? host->window() : nullptr;
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    int room = screen ? screen->availableGeometry().height() : 800;
    if (window && window->height() > 0)
        room = std::min(room, window->height());
    // Three fifths of the room, but at least 120: a window 700 high on a taller screen gives 420,
    // while one 150 high would give 90 and gets 120.
    const int limit = std::max(120, room * 3 / 5);
    // The label wraps, so its height depends on its width. The width is settled first, capped by
    // the label's own maximum, and the height is then measured for that width.
    const int width = std::min(label->maximumWidth(), label->sizeHint().width());
    const int height = label->hasHeightForWidth() ? label->heightForWidth(width) : label->sizeHint().height();
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("messageScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->setWidget(label);
    // The scroll bar's width is added to the area instead of being taken from the text. Otherwise
    // the text would wrap into a narrower column than the one just measured.
    const int bar = height > limit ? area->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    area->setFixedSize(width + bar, std::min(height, limit));
    // Only a text that scrolls is a stop for the keys that scroll it.
    if (bar == 0)
        area->setFocusPolicy(Qt::NoFocus);
    return area;
}

} // namespace

QWidget* scaffoldContext()
{
    return scaffold();
}
void setScaffoldContext(QWidget* widget)
{
    scaffold() = widget;
}

CustomDialog* showAlertDialog(const QString& buttonText, const QString& message, QWidget* context,
                              const QString& title, std::function<void()> onPressedCallback)
{
    auto* button = textButton(buttonText);
    ModalBarrierDialog::markDefaultButton(button);
    QWidget* host = hostFor(context);
    auto* dialog = new CustomDialog(title, scrollingWhenTall(messageLabel(message), host), {button},
                                    CustomDialogFrame::kDefaultContentSpacing, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The callback runs while the dialog is still open, and the dialog closes after it returns.
    // The dialog is the connection's context, so the handler cannot run once it is gone.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, onPressedCallback] {
        if (onPressedCallback)
            onPressedCallback();
        dialog->accept();
    });
    dialog->open();
    return dialog;
}

CustomDialog* showLoadingDialog(QWidget* context)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0); // busy
    spinner->setTextVisible(false);
    spinner->setFixedWidth(48);
    row->addWidget(spinner);
    row->addSpacing(16);
    row->addWidget(new QLabel(AppLocalizations::current().connecting()));
    auto* dialog =
        new CustomDialog(QString(), content, {}, CustomDialogFrame::kDefaultContentSpacing, hostFor(context));
    dialog->setBarrierDismissible(false);
    // The returned pointer dangles after the dialog has closed. A caller that keeps it across an
    // await needs a QPointer, since the host can also take the dialog down.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QCoro::Task<bool> showConfirmDialog(QString message, std::optional<QString> title,
                                    std::optional<QString> proceedButtonText, bool showCloseButton)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(CustomDialogFrame::makeTitleLabel(title.value_or(l10n.warning())), 1);
    QToolButton* closeButton = nullptr;
    if (showCloseButton) {
        closeButton = new QToolButton;
        closeButton->setObjectName(QStringLiteral("confirmCloseButton"));
        // In the dialog's text colour: the black mark would not show on a dark theme's grey.
        closeButton->setIcon(
            QIcon(components::tintedIcon(QIcon(components::closeIcon(20, titleRow->devicePixelRatioF())), 20,
                                         currentAppTheme().colors.onSurface, titleRow->devicePixelRatioF())));
        closeButton->setAutoRaise(true);
        closeButton->setCursor(Qt::PointingHandCursor);
        titleLayout->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignTop);
    }
    auto* proceed = textButton(proceedButtonText.value_or(l10n.proceed()));
    proceed->setObjectName(QStringLiteral("confirmProceedButton"));
    ModalBarrierDialog::markDefaultButton(proceed);
    QWidget* host = hostFor(nullptr);
    // No delete-on-close here, unlike the other dialogs: `openAndAwait` clears that attribute and
    // deletes the dialog itself.
    QPointer<CustomDialog> dialog =
        new CustomDialog(titleRow, scrollingWhenTall(messageLabel(message), host), {proceed},
                         CustomDialogFrame::kDefaultContentSpacing, host);
    QObject::connect(proceed, &QPushButton::clicked, dialog, &QDialog::accept);
    if (closeButton)
        QObject::connect(closeButton, &QToolButton::clicked, dialog, &QDialog::reject);
    const int result = co_await openAndAwait(dialog);
    co_return result == QDialog::Accepted;
}

QCoro::Task<int> openAndAwait(QDialog* dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    QPointer<QDialog> guard(dialog);
    guard->setAttribute(Qt::WA_DeleteOnClose, false);
    guard->open();
    const int result = co_await DialogClosed(guard.data());
    // `guard` is null when the host destroyed the dialog during the wait. Otherwise the deletion
    // is left to the event loop.
    if (guard)
        guard->deleteLater();
    co_return result;
}

CustomDialog* showRichTextDialog(QWidget* context, const QList<TextSpan>& spans)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMaximumWidth(720);
    // The text colour is written into the HTML here, so a theme change while the dialog is open
    // does not recolour it.
    label->setText(textSpansToHtml(spans, currentAppTheme().textColor));
    auto* ok = textButton(l10n.ok());
    ModalBarrierDialog::markDefaultButton(ok);
    QWidget* host = hostFor(context);
    auto* dialog = new CustomDialog(l10n.notice(), scrollingWhenTall(label, host), {ok},
                                    CustomDialogFrame::kDefaultContentSpacing, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}
