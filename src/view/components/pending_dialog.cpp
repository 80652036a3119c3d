/*
 * Fills a form with the given label and value pairs, wraps it with a Close button in a modal
 * dialog, opens that without blocking and hands it back.
 */
#include "view/components/pending_dialog.h"

#include "l10n/app_localizations.h"
#include "view/components/custom_dialog.h"
#include "view/dlg_util.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

CustomDialog* showPendingDialog(QWidget* context, const QString& objectName, const QString& title,
                                const QList<QPair<QString, QString>>& startValues, bool closeOnOutsideClick)
{
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    for (const auto& [label, value] : startValues) {
        auto* field = new QLabel(value);
        // The row's label doubles as the object name, so a value can be looked up with findChild;
        // equal labels give equal names.
        field->setObjectName(label);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, field);
    }
    auto* close = new QPushButton(AppLocalizations::current().close());
    close->setFlat(true);
    ModalBarrierDialog::markDefaultButton(close);
    auto* dialog = new CustomDialog(title, content, {close}, CustomDialogFrame::kDefaultContentSpacing,
                                    context ? context : scaffoldContext());
    dialog->setObjectName(objectName);
    // The dialog deletes itself once closed, so a caller that keeps the returned pointer needs a
    // QPointer or the destroyed signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setBarrierDismissible(closeOnOutsideClick);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}
