/*
 * Pins the stored form of a job configuration and the rules for reading it back. Writing goes
 * through an ordered object, so that the bytes can be compared whole; reading goes through
 * JobConfigReader, which returns a fallback for an absent key and remembers a value of the wrong
 * type as an error. localRemotePathsAbsoluteIn() takes one flag straight from the text and has to
 * agree with the full reader.
 */
#include "model/job_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(JobConfig, WritesAll29KeysInOrderWithoutBlanksInTheSchedule)
{
    JobConfig config;
    config.source = QStringLiteral("/");
    config.target = QStringLiteral("work");
    config.excludeRulesEnabled = {".gdoc"};
    config.excludeRulesEnabledGroups = {"Google Docs"};
    config.minutes = QStringLiteral(" 1, 2 ");
    // The first toJson() builds the ordered object, the second its bytes. Comparing bytes fixes
    // key order, number format and the removal of blanks together.
    const QByteArray json = config.toJson().toJson();
    EXPECT_EQ(
        json,
        QByteArray("{\"source\":\"/\",\"sourcePath\":\"\",\"target\":\"work\",\"targetPath\":\"\","
                   "\"syncDirection\":0,\"createEmptyDir\":true,\"transfers\":4,\"multiThreadStreams\":4,"
                   "\"numEqualityCheckers\":8,\"resyncEnabled\":false,\"checkSumEnabled\":false,"
                   "\"forceSync\":false,\"retries\":3,\"maxSize\":\"\",\"maxSizeEnabled\":false,"
                   "\"maxAge\":\"\",\"maxAgeEnabled\":false,\"maxDepth\":\"\",\"maxDepthEnabled\":false,"
                   "\"excludeRules\":[],\"excludeRulesEnabled\":[\".gdoc\"],\"enableScheduling\":false,"
                   "\"minutes\":\"1,2\",\"hours\":\"\",\"daysOfWeek\":\"\",\"daysOfMonth\":\"\","
                   "\"months\":\"\",\"localRemotePathsAbsolute\":false,"
                   "\"excludeRulesEnabledGroups\":[\"Google Docs\"]}"));
    EXPECT_EQ(config.toJson().size(), 29);
    EXPECT_EQ(JobConfig::keys().size(), 29);

    // Writing removed the blanks from the record only, not from config, so the field is brought to
    // the written form before the two are compared.
    config.minutes = QStringLiteral("1,2");
    const std::optional<JobConfig> back = JobConfig::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, config);
}

TEST(JobConfig, MissingKeysTakeTheReadersValuesAndWrongTypesFail)
{
    const std::optional<JobConfig> empty = JobConfig::fromJson(QJsonObject{});
    ASSERT_TRUE(empty.has_value());
    // Fallbacks in the reader and initial values in the struct must match; changing one without
    // the other fails here.
    EXPECT_EQ(*empty, JobConfig{});
    // Records written before the key existed read it as false; the text reader agrees.
    EXPECT_FALSE(empty->localRemotePathsAbsolute);
    EXPECT_FALSE(JobConfig::localRemotePathsAbsoluteIn("{}"));
    EXPECT_FALSE(JobConfig::localRemotePathsAbsoluteIn(R"({"localRemotePathsAbsolute":"true"})"));
    EXPECT_FALSE(JobConfig::localRemotePathsAbsoluteIn("not a record"));
    EXPECT_TRUE(JobConfig::localRemotePathsAbsoluteIn(R"({"localRemotePathsAbsolute":true})"));

    QString error;
    // The error pointer may be left out, as the calls below do; when given, it receives a text
    // that names the key.
    EXPECT_FALSE(JobConfig::fromJson(QJsonObject{{"transfers", "4"}}, &error).has_value());
    EXPECT_TRUE(error.contains("transfers"));
    EXPECT_FALSE(JobConfig::fromJson(QJsonObject{{"excludeRules", QJsonArray{1}}}).has_value());
    EXPECT_FALSE(JobConfig::fromJson(QJsonObject{{"retries", 2.5}}).has_value());

    // Null counts as absent: "retries" yields the fallback 1, just as the missing "transfers"
    // yields 4. Neither is an error, so ok() stays true.
    JobConfigReader reader(QJsonObject{{"retries", QJsonValue::Null}, {"checkSumEnabled", true}});
    EXPECT_EQ(reader.integer("retries", 1), 1);
    EXPECT_EQ(reader.integer("transfers", 4), 4);
    EXPECT_TRUE(reader.boolean("checkSumEnabled", false));
    EXPECT_FALSE(reader.text("maxSize").has_value());
    EXPECT_TRUE(reader.ok());
    // Only an object is a record: a valid array is refused like broken text.
    EXPECT_FALSE(JobConfigReader::parse("[1]").has_value());
    EXPECT_FALSE(JobConfigReader::parse("{").has_value());
}
