#include "view/compare/sync_folder_compare_dlg.h"

#include "l10n/app_localizations.h"
#include "view/components/custom_dialog.h"
#include "view/components/pending_dialog.h"

CustomDialog* SyncFolderCompareDlg::show(QWidget* context)
{
    return showPendingDialog(context, QStringLiteral("syncFolderCompareDialog"),
                             AppLocalizations::current().compare(), {}, false);
}
