#pragma once

#include "controller/jobs/job_dryrun.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class CustomDialog;

// The dialogs of a dry run over `context`: the progress dialog with Cancel, the result blocks
// per destination and the error message.
std::shared_ptr<DryRunPresenter> makeDryRunPresenter(QWidget* context);

// The result dialog: one block per destination with its counts and a "See details" link.
CustomDialog* showDryRunResultDialog(QWidget* context, const QList<DryRunResult>& results,
                                     const QList<DryRunSetup>& setups);
// The log lines of one destination as a two-column table (object, message).
CustomDialog* showDryRunDetails(QWidget* context, const QStringList& logDetails);

// "3/10(30.0%) files will be transferred"; 0.0 % without files.
QString dryRunFilesLine(qint64 transfers, qint64 totalFiles);
