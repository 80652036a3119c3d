#include "view/jobs/job_manager/job_manager.h"

#include "l10n/app_localizations.h"
#include "view/components/custom_dialog.h"
#include "view/components/pending_dialog.h"

CustomDialog* JobManager::show(QWidget* context)
{
    return showPendingDialog(context, QStringLiteral("jobManagerDialog"),
                             AppLocalizations::current().jobManager(), {});
}
