/*
 * Sets a row's kind from the sides present and, for two files, from name and size alone: a
 * different modification time still counts as equal.
 */
#include "model/compare_item.h"

CompareItem::CompareItem(std::optional<CompactFileItem> left, std::optional<CompactFileItem> right,
                         bool isDirRow)
    : leftItem(std::move(left)), rightItem(std::move(right)), isDir(isDirRow)
{
    if (leftItem && !rightItem && !leftItem->IsDir)
        type = FileComparisonType::copyToRight;
    else if (!leftItem && rightItem && !rightItem->IsDir)
        type = FileComparisonType::copyToLeft;
    else if (leftItem && rightItem && !leftItem->IsDir && !rightItem->IsDir)
        type = leftItem->Name == rightItem->Name && leftItem->Size == rightItem->Size
                   ? FileComparisonType::equal
                   : FileComparisonType::notEqual;
    // Overrides whatever the entries gave, so a header row starts without a copy direction.
    if (isDir)
        type = FileComparisonType::none;
}
