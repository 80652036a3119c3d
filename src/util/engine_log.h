#pragma once

#include <QString>
#include <QStringList>

// The error messages of an engine's log output, in order:
// - JSON log lines (an engine command run with --use-json-log) of level "error" or "critical":
//   "object: msg", or the message alone when the line names no object;
// - text log entries ("2024/01/02 10:00:00 ERROR : msg", with the lines that continue them up to
//   the next entry) of those levels, without their date and level.
// Without any, the entries that name no level (the command's last words, "Failed to bisync: too
// many deletes"). Colour codes are kept.
QStringList engineLogErrors(const QString& output);
