/*
 * Checks how two records of storage figures are read from JSON, and that a value of the wrong kind
 * makes the whole read fail. DiskUsage also writes itself back, while RemoteAbout replaces absent
 * figures with -1.
 */
#include "model/disk_usage.h"
#include "model/remote_about.h"

#include <gtest/gtest.h>

TEST(DiskUsage, ReadsWritesAndCompares)
{
    const QJsonObject json{{"dir", "C:"}, {"info", QJsonObject{{"Free", 10}, {"Total", 20}}}};
    const std::optional<DiskUsage> usage = DiskUsage::fromJson(json);
    ASSERT_TRUE(usage.has_value());
    EXPECT_EQ(usage->info().value("Free"), 10);
    EXPECT_EQ(usage->toJson(), json);
    // The order in which figures are given plays no part in equality.
    EXPECT_EQ(*usage, DiskUsage("C:", {{"Total", 20}, {"Free", 10}}));
    EXPECT_NE(*usage, DiskUsage("C:", {{"Free", 10}}));
    EXPECT_EQ(usage->toString(), QStringLiteral("DiskUsage(dir: C:, info: {Free: 10, Total: 20})"));

    EXPECT_FALSE(DiskUsage::fromJson({{"dir", 1}, {"info", QJsonObject{}}}).has_value());
    EXPECT_FALSE(DiskUsage::fromJson({{"dir", "C:"}}).has_value());
    // A fraction is refused, not rounded.
    EXPECT_FALSE(DiskUsage::fromJson({{"dir", "C:"}, {"info", QJsonObject{{"Free", 1.5}}}}).has_value());
}

TEST(RemoteAbout, AbsentFiguresAreMinusOneAndOthersFail)
{
    // The extra "total" is passed over.
    EXPECT_EQ(RemoteAbout::fromJson({{"free", 5}, {"used", 6}, {"other", 7}, {"total", 18}}),
              (RemoteAbout{5, 6, 7}));
    EXPECT_EQ(RemoteAbout::fromJson({{"used", 6}}), (RemoteAbout{-1, 6, -1}));
    EXPECT_FALSE(RemoteAbout::fromJson({{"free", "5"}}).has_value());
}
