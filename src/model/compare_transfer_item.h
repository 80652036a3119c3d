#pragma once

#include "model/compare_item.h"
#include "model/file_item.h"

#include <QList>
#include <QString>

enum class FileOperationType { copyToRight, copyToLeft, none };

// The copy phase of the compare window.
enum class TransferState { none, start, transferring, finish };

// The two ends of one copy: the source file and the item that names its destination folder.
struct CompareTransferItem
{
    FileItemPtr leftItem;
    FileItemPtr rightItem;
    FileComparisonType type = FileComparisonType::copyToRight;
    bool operator==(const CompareTransferItem&) const = default; // items by identity
};

// One queued copy.
struct TransferItem
{
    int jobid = 0; // 0 until started
    CompareTransferItem item;
    int index = 0; // the compared row (in the comparison's row order) the copy came from
    bool isCompleted = false;
    bool isSuccess = true;
    qint64 receivedByte = 0;
    qint64 size = 0;
    FileOperationType operationType = FileOperationType::copyToRight;
    bool replacesFile = false; // the destination holds a file of this name, which the copy replaces

    bool operator==(const TransferItem&) const = default;
};

// The published state of the copy queue.
struct TransferItemsInfo
{
    QList<TransferItem> items; // in queueing order
    double totalSpeed = 0;     // bytes per second
    int totalCount = 0;
    int totalCompleteCount = 0;
    qint64 totalSize = 0;
    qint64 totalReceivedSize = 0;
    int totalErrorCount = 0;
    bool engineSilent = false; // the engine answers none of the copies' status requests
    // Copies over existing files that a cancel lets finish (stopping them would leave those files
    // half written), still running.
    int finishingCount = 0;

    bool allEnded() const { return totalCount == totalCompleteCount; }
    void clear() { *this = TransferItemsInfo{}; }
    bool operator==(const TransferItemsInfo&) const = default;
};

// "hh:mm:ss" of the time the rest takes at `speed` bytes per second; 00:00:00 without a speed.
QString getRemainingTime(qint64 totalBytes, qint64 receivedBytes, double speed);
// "512.00 B/s", "1.50 kB/s", "1.00 MB/s".
QString displaySpeed(double speed);
// received / total; 0 without a total.
double getProgress(qint64 receivedBytes, qint64 totalBytes);
