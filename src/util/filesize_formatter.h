#pragma once

#include <QString>

// Byte counts as people read them.
class FileSizeFormatter
{
public:
    // "0 B", "512 B", "2 KB", "1.5 MB", "3 GB" (units of 1024; no decimal below a megabyte, at
    // most one above; "TB" for everything from a terabyte up). A negative count is written as
    // its plain number.
    static QString readableFileSize(qint64 bytes);
};
