#pragma once

#include "model/time_text.h"

#include <QString>
#include <optional>

// The kind of one row of a folder comparison.
enum class FileComparisonType : unsigned char {
    copyToRight, // the file is only on the left
    copyToLeft,  // the file is only on the right
    equal,       // same name, same size
    notEqual,    // same name, different size
    none,        // a folder header row
};

// The comparison's slim copy of one listed entry. Texts that repeat across entries (the
// listed folder, an ID that is the path) share their storage.
struct CompactFileItem
{
    QString ID;
    QString Name; // for a header row's folder: its path below the compared base
    QString Path;
    QString parentPath;
    qint64 Size = 0;
    TimeText ModTime;
    bool IsDir = false;

    bool operator==(const CompactFileItem&) const = default;
};

// One row of a comparison: the left entry, the right entry or both.
struct CompareItem
{
    CompareItem() = default;
    CompareItem(std::optional<CompactFileItem> left, std::optional<CompactFileItem> right,
                bool isDir = false);

    std::optional<CompactFileItem> leftItem;
    std::optional<CompactFileItem> rightItem;
    FileComparisonType type = FileComparisonType::none;
    bool isDir = false;    // a folder header row
    bool isVisible = true; // passes the display filter
    bool hasError = false; // a copy of this row failed
    // The row's folder could not be listed on one side (or lies below such a folder): what the
    // row tells of that side is unknown, so it is no difference to copy.
    bool listError = false;

    // A file row whose difference can be acted on.
    bool isChange() const
    {
        return !isDir && !listError &&
               (type == FileComparisonType::copyToRight || type == FileComparisonType::copyToLeft ||
                type == FileComparisonType::notEqual);
    }
};

static_assert(sizeof(CompactFileItem) <= 128, "a compared entry stays small");
