/*
 * Checks how TransferredItem is read from JSON, written back, compared and printed, and how it
 * turns its two time stamps into an elapsed time. The JSON test sends one object through fromJson
 * and toJson and back; the timing test sets only the start and end, since getTransferTime needs
 * nothing else.
 */
#include "model/transferred_item.h"

#include "support/qt_printers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(TransferredItem, ReadsWritesAndCompares)
{
    const QJsonObject json =
        QJsonDocument::fromJson(
            R"({"error": "", "name": "a.txt", "size": 10.5, "bytes": 10, "checked": false,
            "started_at": "2024-05-01T10:00:00Z", "completed_at": "2024-05-01T10:00:01Z", "group": "job/3",
            "what": 1})")
            .object();
    const auto item = TransferredItem::fromJson(json);
    ASSERT_TRUE(item);
    // The fraction is cut off: 10.5 becomes 10.
    EXPECT_EQ(item->size, 10);
    EXPECT_EQ(item->group, "job/3");
    // Keys come out in this fixed order, not sorted as a QJsonObject would hold them, and the
    // unknown "what" is dropped.
    EXPECT_EQ(item->toJson().keys(), (QStringList{"error", "name", "size", "bytes", "checked", "started_at",
                                                  "completed_at", "group"}));
    EXPECT_EQ(TransferredItem::fromJson(item->toJson().toJsonObject()), item);
    EXPECT_EQ(qHash(*TransferredItem::fromJson(json)), qHash(*item));
    EXPECT_EQ(
        TransferredItem{}.toString(),
        "TransferredItem(error: null, name: null, size: null, bytes: null, checked: null, started_at: null, "
        "completed_at: null, group: null)");
    // One field of the wrong type rejects the whole object instead of leaving that field null.
    EXPECT_FALSE(TransferredItem::fromJson(QJsonDocument::fromJson(R"({"checked": "no"})").object()));
}

TEST(TransferredItem, TransferTime)
{
    const struct
    {
        // Hours run on past a day: from 1 May 10:00 to 3 May 23:00 is 48 + 13 = 61 hours.
        QString start, end, expected;
    } cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:01:05.9Z", "00:01:05"},
        {"2024-05-01T10:00:00Z", "2024-05-03T23:00:00Z", "61:00:00"},
        {"2024-05-01T00:00:00Z", "2024-05-05T04:00:00Z", "100:00:00"}, // past 99 hours: three digits
        // Nine fraction digits: 0.999999999 s is not rounded up into the next second.
        {"2024-05-01T10:00:00.000000001Z", "2024-05-01T10:00:01.999999999Z", "00:00:01"},
        {"2024-05-01T10:00:00.840226457Z", "2024-05-01T10:00:59.840226456Z", "00:00:58"},
        {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:30Z", "00:00:30"}, // offsets are honoured
        {"2024-05-01T10:00:05Z", "2024-05-01T10:00:00Z", "00:00:00"},
        {"not a time", "2024-05-01T10:00:00Z", ""},
        // Nanoseconds since 1970 do not fit 64 bits past the year 2262: no time at all.
        {"2024-05-01T10:00:00Z", "9999-12-31T23:59:59Z", ""},
        {"0001-01-01T00:00:00Z", "2024-05-01T10:00:00Z", ""},
    };
    for (const auto& c : cases) {
        TransferredItem item;
        item.started_at = c.start;
        item.completed_at = c.end;
        // An end before the start gives zero, whereas a time that cannot be read or represented
        // gives empty text.
        EXPECT_EQ(item.getTransferTime(), c.expected)
            << c.start.toStdString() << " -> " << c.end.toStdString();
    }
    EXPECT_EQ(TransferredItem{}.getTransferTime(), "");
}
