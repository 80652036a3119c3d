#pragma once

#include <QString>
#include <optional>

namespace FileSizeFormatter {
// A byte count for people: "0 B", "512 B", "2 KB", "1.5 MB", "5 GB", "1 TB". Whole numbers up
// to KB, one decimal at most from MB on, "." as the separator whatever the language. A negative
// count is written as its plain number; counts beyond the terabytes stay in TB.
QString readableFileSize(double bytes);

// The speed of a whole run of `bytes` that took `seconds`, in bytes per second. No value for
// bytes moved in less than a whole second: a time shown as 00:00:00 tells no speed. The
// Completed table and the run history both take their speeds from here, so that a short run
// shows no speed in either.
std::optional<double> runSpeed(qint64 bytes, double seconds);
} // namespace FileSizeFormatter
