#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct StatsItem;

// The error messages of an engine's log output, in order:
// - JSON log lines (an engine command run with --use-json-log) of level "error" or "critical":
//   "object: msg", or the message alone when the line names no object;
// - text log entries ("2024/01/02 10:00:00 ERROR : msg", with the lines that continue them up to
//   the next entry) of those levels, without their date and level.
// Without any, the entries that name no level (the command's last words, "Failed to bisync: too
// many deletes"). Colour codes are kept.
QStringList engineLogErrors(const QString& output);

// The statistics an engine command run with --use-json-log wrote last (its final figures when
// it logs them at its end, as it does with --stats-log-level=NOTICE): the "stats" member of the
// last JSON log line that has one; none when no line has.
std::optional<StatsItem> engineLogStats(const QString& output);
