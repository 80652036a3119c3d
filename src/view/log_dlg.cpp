/*
 * Puts a fixed-size log viewer and a Close button into a modal dialog, opens it and hands it back.
 */
#include "view/log_dlg.h"

#include "l10n/app_localizations.h"
#include "view/components/custom_dialog.h"
#include "view/components/log_viewer.h"
#include "view/dlg_util.h"

#include <QPushButton>

CustomDialog* openLogView(QWidget* context)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* viewer = new LogViewer;
    viewer->setFixedSize(800, 800);
    auto* close = new QPushButton(l10n.close());
    close->setFlat(true);
    ModalBarrierDialog::markDefaultButton(close);
    close->setCursor(Qt::PointingHandCursor);
    auto* dialog = new CustomDialog(l10n.applicationLog(), viewer, {close}, CustomDialogFrame::kDefaultContentSpacing,
                                    context ? context : scaffoldContext());
    dialog->setObjectName(QStringLiteral("applicationLogDialog"));
    // The dialog deletes itself on closing, so a caller must not use the returned pointer after
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}
