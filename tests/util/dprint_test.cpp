/*
 * Checks the application log: entries go into one history shared by the whole process, which keeps
 * the newest thousand, and levels can be given by name.
 */
#include "util/dprint.h"
#include "util/global.h"
#include "util/talker.h"

#include <gtest/gtest.h>

TEST(AppLog, KeepsTheLastThousandEntries)
{
    // Entries left by other tests would shift the positions checked below.
    Global::talker().clear();
    // Writes "0" to "1000", one more than fits, so "0" is dropped and "1" becomes the oldest.
    for (int i = 0; i < 1001; ++i)
        appLogInfo(QString::number(i));
    const auto& history = Global::talker().history();
    ASSERT_EQ(history.size(), 1000u);
    EXPECT_EQ(history.front().message, QStringLiteral("1"));
    EXPECT_EQ(history.back().message, QStringLiteral("1000"));
    EXPECT_EQ(history.back().level, LogLevel::info);
}

TEST(AppLog, LevelsByNameAndUnknownLevelRaises)
{
    Global::talker().clear();
    const QList<std::pair<QString, LogLevel>> cases = {
        {"debug", LogLevel::debug},     {"info", LogLevel::info},         {"warning", LogLevel::warning},
        {"error", LogLevel::error},     {"critical", LogLevel::critical}, {"verbose", LogLevel::verbose},
    };
    for (const auto& [name, level] : cases) {
        appLog(name, QStringLiteral("m"));
        EXPECT_EQ(Global::talker().history().back().level, level) << name.toStdString();
    }
    // Only six entries are held here. In a full history an added entry would not change the size.
    const size_t before = Global::talker().history().size();
    // Caught by hand because the message is checked too.
    try {
        appLog(QStringLiteral("fatal"), QStringLiteral("x"));
        FAIL() << "no error raised";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid log level: fatal"));
    }
    EXPECT_EQ(Global::talker().history().size(), before);
}
