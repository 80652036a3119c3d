#pragma once

#include <QString>

namespace FileSizeFormatter {
// A byte count for people: "0 B", "512 B", "2 KB", "1.5 MB", "5 GB", "1 TB". Whole numbers up
// to KB, one decimal at most from MB on, "." as the separator whatever the language. A negative
// count is written as its plain number; counts beyond the terabytes stay in TB.
QString readableFileSize(double bytes);
} // namespace FileSizeFormatter
