/*
 * Parses short JSON texts into StatsItem records and checks the reading rules, then equality,
 * hashing, text form and writing. Absent figures stay absent instead of turning into zero, and a
 * single wrong value makes the whole read fail. The second test closes the circle by writing a
 * record and reading it back.
 */
#include "model/stats_item.h"

#include "support/qt_printers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Text that is not a JSON object would arrive as an empty object and read as an empty record, so
// the samples have to be valid JSON.
std::optional<StatsItem> read(const char* text)
{
    return StatsItem::fromJson(QJsonDocument::fromJson(text).object());
}
} // namespace

// The upper bound is tested at its edge: 9223372036854775808 is 2^63, one more than a signed
// 64-bit number can hold.
TEST(StatsItem, ReadingRules)
{
    const auto empty = read("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, StatsItem{});
    EXPECT_EQ(qHash(*empty), qHash(StatsItem{}));

    // The last figure is 2^53 + 1, which a double would round to 9007199254740992, so it shows
    // that whole numbers do not pass through one.
    const auto numbers = read(
        R"({"bytes": 12.7, "elapsedTime": 5, "errors": -3.9, "eta": null, "totalBytes": 9007199254740993})");
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->bytes, 12);
    EXPECT_EQ(numbers->errors, -3); // cut toward zero
    EXPECT_EQ(numbers->elapsedTime, 5.0);
    EXPECT_FALSE(numbers->eta.has_value());
    EXPECT_EQ(numbers->totalBytes, 9007199254740993LL); // beyond 2^53 stays exact

    const auto absentList = read(R"({"bytes": 1})");
    const auto emptyList = read(R"({"bytes": 1, "transferring": []})");
    ASSERT_TRUE(absentList && emptyList);
    EXPECT_FALSE(absentList->transferring.has_value());
    ASSERT_TRUE(emptyList->transferring.has_value());
    EXPECT_TRUE(emptyList->transferring->isEmpty());
    EXPECT_NE(*absentList, *emptyList);

    // A wrong type anywhere, or a transferring entry without its required fields, fails it all.
    for (const char* bad :
         {R"({"bytes": "12"})", R"({"fatalError": 1})", R"({"transferring": {}})",
          R"({"transferring": [{"size": 3}]})", R"({"transferring": [{"name": "a", "size": null}]})",
          R"({"transferring": [1]})",
          // Numbers outside 64 bits are no figure at all.
          R"({"bytes": 1e19})", R"({"totalBytes": 9223372036854775808})", R"({"errors": -1e300})"})
        EXPECT_FALSE(read(bad)) << bad;
}

TEST(StatsItem, TransferringOrderEqualityTextAndWriter)
{
    const auto ab =
        read(R"({"transferring": [{"name": "a", "size": 1, "speed": 2}, {"name": "b", "size": 2}]})");
    const auto ab2 =
        read(R"({"transferring": [{"name": "a", "size": 1, "speed": 2.0}, {"name": "b", "size": 2}]})");
    // The same two entries in the other order, which makes a different record.
    const auto ba =
        read(R"({"transferring": [{"name": "b", "size": 2}, {"name": "a", "size": 1, "speed": 2}]})");
    ASSERT_TRUE(ab && ab2 && ba);
    EXPECT_EQ(*ab, *ab2);
    // Equal records must hash equally, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(*ab), qHash(*ab2));
    EXPECT_NE(*ab, *ba);
    EXPECT_FALSE(ab->transferring->at(1).isWaiting);

    // The keys come in a fixed order, with absent fields written as null. A QJsonObject would sort
    // them by name and put "isWaiting" before "name".
    EXPECT_EQ(ab->transferring->at(0).toJson().toJson(),
              QByteArray(R"({"bytes":null,"eta":null,"group":null,"name":"a","percentage":null,"size":1,)"
                         R"("speed":2,"speedAvg":null,"isWaiting":false})"));
    EXPECT_EQ(ab->transferring->at(1).toString(),
              "TransferringItem(bytes: null, eta: null, group: null, name: b, percentage: null, size: 2, "
              "speed: null, speedAvg: null, isWaiting: false)");
    const QByteArray written = ab->toJson().toJson();
    EXPECT_TRUE(written.startsWith(R"({"bytes":null,"checks":null,"deletedDirs":null,)"))
        << written.constData();
    EXPECT_TRUE(written.endsWith(R"("isWaiting":false}],"transfers":null})")) << written.constData();
    // Written and read back, the record is the same.
    EXPECT_EQ(StatsItem::fromJson(ab->toJson().toJsonObject()), ab);
    EXPECT_TRUE(StatsItem{}.toString().startsWith("StatsItem(bytes: null, checks: null,"));
}
