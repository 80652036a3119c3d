#pragma once

#include <QString>

class FileSizeFormatter
{
public:
    // "0 B", "512 B", "2 KB", "1.5 MB", ...; whole numbers up to KB, one decimal at most above;
    // TB for anything larger; a negative count as its plain number.
    static QString readableFileSize(qint64 bytes);
};
