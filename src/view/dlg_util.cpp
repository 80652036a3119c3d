#include "view/dlg_util.h"

#include "l10n/app_localizations.h"
#include "util/theme_style.h"
#include "view/components/component_support.h"
#include "view/components/custom_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPointer<QWidget>& scaffold()
{
    static QPointer<QWidget> widget;
    return widget;
}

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

} // namespace

QWidget* scaffoldContext() { return scaffold(); }
void setScaffoldContext(QWidget* widget) { scaffold() = widget; }

CustomDialog* showAlertDialog(const QString& buttonText, const QString& message, QWidget* context,
                              const QString& title, std::function<void()> onPressedCallback)
{
    auto* button = textButton(buttonText);
    auto* dialog = new CustomDialog(title, messageLabel(message), {button}, CustomDialogFrame::kDefaultContentSpacing,
                                    hostFor(context));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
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
    auto* dialog = new CustomDialog(QString(), content, {}, CustomDialogFrame::kDefaultContentSpacing,
                                    hostFor(context));
    dialog->setBarrierDismissible(false);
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
        closeButton->setIcon(QIcon(components::closeIcon(20, titleRow->devicePixelRatioF())));
        closeButton->setAutoRaise(true);
        closeButton->setCursor(Qt::PointingHandCursor);
        titleLayout->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignTop);
    }
    auto* proceed = textButton(proceedButtonText.value_or(l10n.proceed()));
    proceed->setObjectName(QStringLiteral("confirmProceedButton"));
    QPointer<CustomDialog> dialog = new CustomDialog(titleRow, messageLabel(message), {proceed},
                                                     CustomDialogFrame::kDefaultContentSpacing, hostFor(nullptr));
    QObject::connect(proceed, &QPushButton::clicked, dialog, &QDialog::accept);
    if (closeButton)
        QObject::connect(closeButton, &QToolButton::clicked, dialog, &QDialog::reject);
    dialog->open();
    // The awaited signal is delivered through the dialog's own event queue: deleting the
    // dialog on close would drop it before the answer arrives, so it goes afterwards.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

CustomDialog* showRichTextDialog(QWidget* context, const QList<TextSpan>& spans)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMaximumWidth(720);
    label->setText(textSpansToHtml(spans, currentAppTheme().textColor));
    auto* ok = textButton(l10n.ok());
    auto* dialog = new CustomDialog(l10n.notice(), label, {ok}, CustomDialogFrame::kDefaultContentSpacing,
                                    hostFor(context));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}
