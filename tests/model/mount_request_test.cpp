/*
 * Checks the steps from what a user enters in the mount form to the options sent to the engine:
 * size and time hints, durations, folder names, paths, drive letters and whole numbers. The form
 * keeps its numbers as text, and buildMountOptions() parses them at the end, reporting the field
 * that failed. Its two flags, a Windows host and permission to use a non-empty folder, decide
 * which keys are sent.
 */
#include "model/mount_request.h"

#include "util/windows_drive.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace mountform;

TEST(MountRequest, HintsOfSizeAndTime)
{
    // Sizes are divided by 1048576 and switch to GB at 1073741824, so 536870912 is still 512.00
    // MB. An empty text gives an empty hint, while text that is no number counts as zero.
    const std::pair<const char*, const char*> sizes[] = {
        {"", ""},           {"1048576", "1.00 MB"},     {"1073741824", "1.00 GB"},
        {"abc", "0.00 MB"}, {"536870912", "512.00 MB"},
    };
    for (const auto& [text, shown] : sizes)
        EXPECT_EQ(formatBytesToMegabytes(QString::fromLatin1(text)), QLatin1String(shown)) << text;
    // 3600000000000 ns are 3600 s, or 60 minutes.
    EXPECT_EQ(formatNanosecondsToMinutes(QStringLiteral("3600000000000")), QStringLiteral("60.00"));
    EXPECT_EQ(formatNanosecondsToMinutes(QStringLiteral("x")), QStringLiteral("0.00"));
    EXPECT_EQ(formatNanosecondsToMinutes(QString()), QString());
}

TEST(MountRequest, DurationsAsTheUserReadsAndTypesThem)
{
    // Parts that are zero are left out, so an hour is "1h", and hours are the largest unit
    // written. A time such as 1500000001 ns is written as the bare count, so that reading the text
    // back loses nothing.
    const std::pair<qint64, const char*> shown[] = {
        {3'600'000'000'000, "1h"},
        {300'000'000'000, "5m"},
        {5'400'000'000'000, "1h30m"},
        {90'000'000'000, "1m30s"},
        {0, "0s"},
        {500'000'000, "500ms"},
        {-60'000'000'000, "-1m"},
        {1'500'000'001, "1500000001"},
        {86'400'000'000'000, "24h"},
    };
    for (const auto& [nanoseconds, text] : shown) {
        EXPECT_EQ(formatDuration(nanoseconds), QLatin1String(text)) << nanoseconds;
        EXPECT_EQ(parseDuration(QString::fromLatin1(text)), nanoseconds) << text; // and back
    }
    // More is read than is written: fractions, days and microseconds. "1m0.5s" is 60 s plus half a
    // second. Blanks around the text are ignored but one inside fails, a sign may stand only in
    // front, and 999999999h has no value because its nanoseconds exceed 64 bits.
    const std::pair<const char*, std::optional<qint64>> typed[] = {
        {"1.5h", 5'400'000'000'000},  {"2d", 172'800'000'000'000}, {"10us", 10'000},
        {"1m0.5s", 60'500'000'000},   {" 5m ", 300'000'000'000},   {"-1", -1},
        {"", std::nullopt},           {"h", std::nullopt},         {"5 m", std::nullopt},
        {"1x", std::nullopt},         {"-", std::nullopt},         {"5m-3s", std::nullopt},
        {"999999999h", std::nullopt},
    };
    for (const auto& [text, nanoseconds] : typed)
        EXPECT_EQ(parseDuration(QString::fromLatin1(text)), nanoseconds) << text;
}

TEST(MountRequest, MountFolderNameIsOneSegment)
{
    // Both slashes are refused whatever the host, since the name must not lead into another
    // folder. "." and ".." are refused for the same reason, while "..." is an ordinary name.
    const std::pair<const char*, bool> cases[] = {
        {"mnt", true},  {"my drive", true}, {".hidden", true}, {"...", true}, {"", false},   {"  ", false},
        {"a/b", false}, {"/mnt", false},    {"a\\b", false},   {".", false},  {"..", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(isValidMountFolderName(QString::fromLatin1(name)), valid) << name;
}

TEST(MountRequest, PathsJoined)
{
    EXPECT_EQ(joinPathParts(QStringLiteral("/home/ann"), QStringLiteral("box")),
              QStringLiteral("/home/ann/box"));
    EXPECT_EQ(joinPathParts(QStringLiteral("/home/ann/"), QStringLiteral("box")),
              QStringLiteral("/home/ann/box"));
    EXPECT_EQ(joinPathParts(QString(), QStringLiteral("box")), QStringLiteral("box"));
    // A second part that is absolute replaces the first.
    EXPECT_EQ(joinPathParts(QStringLiteral("Users/ann"), QStringLiteral("/box")), QStringLiteral("/box"));
    // Here the folder's leading slash is relative to the drive, so it is merged with the one after
    // "D:" instead of replacing the drive.
    EXPECT_EQ(joinDrivePath(QStringLiteral("D:/"), QStringLiteral("/Data"), QStringLiteral("mnt")),
              QStringLiteral("D:/Data/mnt"));
    EXPECT_EQ(joinDrivePath(QStringLiteral("D:/"), QString(), QStringLiteral("mnt")),
              QStringLiteral("D:/mnt"));
    EXPECT_EQ(joinDrivePath(QStringLiteral("D:/"), QStringLiteral("/"), QStringLiteral("mnt")),
              QStringLiteral("D:/mnt"));
}

TEST(MountRequest, DriveLettersInUseAreNotOffered)
{
    const QStringList all = allDriveLetters();
    // The letters A to Z and the entry "Auto:" in front of them.
    ASSERT_EQ(all.size(), 27);
    EXPECT_EQ(all.first(), QStringLiteral("Auto:"));
    EXPECT_EQ(all.last(), QStringLiteral("Z:"));

    const QList<WindowsDrive> used{{QStringLiteral("D:"), {}}, {QStringLiteral("E:"), 10}};
    const QStringList free = withoutUsedLetters(all, used);
    // 27 entries less the two in use.
    EXPECT_EQ(free.size(), 25);
    EXPECT_FALSE(free.contains(QStringLiteral("D:")));
    EXPECT_FALSE(free.contains(QStringLiteral("E:")));
    // The automatic choice is the last free letter here, never the entry "Auto:" itself.
    EXPECT_EQ(autoDriveLetter(free), QStringLiteral("Z:"));

    QList<WindowsDrive> every;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        every.append({QString(QLatin1Char(letter)) + QLatin1Char(':'), {}});
    // "Auto:" is no drive and so remains when all letters are taken; there is then no letter to
    // choose, which the next check expects as an empty result.
    EXPECT_EQ(withoutUsedLetters(all, every), QStringList{QStringLiteral("Auto:")});
    EXPECT_FALSE(autoDriveLetter(withoutUsedLetters(all, every)).has_value());
}

TEST(MountRequest, WholeNumbers)
{
    // Stricter than QString::toLongLong(), which would accept the leading blank and the plus sign.
    // The last entry is too large for 64 bits and fails instead of wrapping.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"-1", -1},
        {"0", 0},
        {"438", 438},
        {"3600000000000", 3600000000000},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {" 3", std::nullopt},
        {"+3", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parseWholeNumber(QString::fromLatin1(text)), value) << text;
}

namespace {
// Changes the defaults as the form would: numbers are typed into the edit texts, and the cache
// mode is set as a choice.
MountOptions editedOptions()
{
    MountOptions options = MountOptions::builtInDefaults();
    options.mount.volumeNameController.text = QStringLiteral("vol");
    options.mount.allowOther = true;
    options.selectedCacheMode = QStringLiteral("writes");
    options.vfs.cacheMaxSizeController.text = QStringLiteral("1048576");
    options.vfs.readOnly = true;
    return options;
}
} // namespace

TEST(MountRequest, OptionsOfEachHost)
{
    MountNumberField bad{};
    auto windows = buildMountOptions(editedOptions(), true, true, &bad);
    ASSERT_TRUE(windows);
    // The second flag is true here, yet AllowNonEmpty is absent: a Windows host is not sent that
    // key.
    EXPECT_EQ(windows->first.toJson(),
              QByteArray(R"({"VolumeName":"vol","NetworkMode":false,"AllowOther":true})"));
    // The typed "1048576" leaves as a JSON number, and comparing bytes also fixes the key order.
    EXPECT_EQ(windows->second.toJson(),
              QByteArray(R"({"CacheMode":"writes","CacheMaxSize":1048576,"CacheMaxAge":3600000000000,)"
                         R"("DirCacheTime":300000000000,"ReadOnly":true})"));

    // Elsewhere the permissions go too, and a non-empty folder only when the user allows it.
    auto linux = buildMountOptions(editedOptions(), false, false, &bad);
    ASSERT_TRUE(linux);
    // The key is sent as false, not left out, when the user does not allow it.
    EXPECT_EQ(linux->first.toJsonObject().value("AllowNonEmpty"), QJsonValue(false));
    EXPECT_EQ(linux->second.toJsonObject().value("FilePerms"), QJsonValue(438));
    EXPECT_EQ(linux->second.toJsonObject().value("DirPerms"), QJsonValue(511));
    EXPECT_EQ(
        buildMountOptions(editedOptions(), false, true, &bad)->first.toJsonObject().value("AllowNonEmpty"),
        QJsonValue(true));
}

TEST(MountRequest, ATextThatIsNoWholeNumberNamesItsField)
{
    MountOptions options = editedOptions();
    // parseDuration() would read "5m", but this step takes a plain count of nanoseconds, so a
    // duration has to be converted before it gets here.
    options.vfs.dirCacheTimeController.text = QStringLiteral("5m");
    MountNumberField bad{};
    EXPECT_FALSE(buildMountOptions(options, false, false, &bad));
    EXPECT_EQ(bad, MountNumberField::dirCacheTime);

    // Starts again from good options, otherwise the earlier field would still be wrong and could
    // be the one reported.
    options = editedOptions();
    options.vfs.filePermsController.text = QStringLiteral("rw");
    EXPECT_FALSE(buildMountOptions(options, false, false, &bad));
    EXPECT_EQ(bad, MountNumberField::filePerms);
    // A Windows host sends no permissions, so it does not read them.
    EXPECT_TRUE(buildMountOptions(options, true, false, &bad));
}
