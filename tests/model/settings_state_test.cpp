/*
 * Pins the fixed lists behind the settings: the order of languages, layouts and log levels, their
 * labels and locales, the lookup of an enum value by its name, and the building of the log file
 * path. The tests compare position by position, so reordering a list fails them just as a changed
 * label does.
 */
#include "model/settings_state.h"

#include "util/rclone_path.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(SettingsState, LanguagesInIndexOrderWithLabelAndLocale)
{
    struct Case
    {
        UILanguage language;
        const char* label;
        const char* locale;
    };
    const QList<Case> cases = {
        {UILanguage::english, "English", "en_US"},
        {UILanguage::korean, "Korean", "ko_KR"},
        {UILanguage::french, "French", "fr_FR"},
        {UILanguage::german, "German", "de_DE"},
        {UILanguage::chineseSimplified, "Chinese Simplified", "zh_CN"},
        {UILanguage::chineseTraditional, "Chinese Traditional", "zh_TW"},
        {UILanguage::japanese, "Japanese", "ja_JP"},
        {UILanguage::spanish, "Spanish", "es_ES"},
    };
    // Stops the test when the lengths differ, because the loop uses one index for both lists.
    ASSERT_EQ(kUILanguages.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(kUILanguages[i], cases[i].language) << i;
        EXPECT_EQ(uiLanguageLabel(cases[i].language), QString::fromUtf8(cases[i].label)) << i;
        EXPECT_EQ(uiLanguageLocale(cases[i].language).name(), QString::fromUtf8(cases[i].locale)) << i;
    }
    EXPECT_EQ(kExplorerViewLayouts,
              (QList<ExplorerViewLayout>{ExplorerViewLayout::horizontal, ExplorerViewLayout::vertical}));
}

TEST(SettingsState, LogLevelLabelsInOrder)
{
    QStringList labels;
    // Walks the list itself, so the check covers the order of the levels as well as their labels.
    for (RcloneLogLevel level : kRcloneLogLevels)
        labels << rcloneLogLevelLabel(level);
    EXPECT_EQ(labels, (QStringList{"DEBUG", "INFO", "NOTICE", "ERROR"}));
}

// The whole name has to match, apart from letter case: "DARK" finds dark, but "darker" finds
// nothing. An absent or null text gives no value either, so the caller chooses the default.
TEST(SettingsState, EnumByNameIgnoresLetterCase)
{
    EXPECT_EQ(enumByName(kThemeModes, QString("dark")), ThemeMode::dark);
    EXPECT_EQ(enumByName(kThemeModes, QString("DARK")), ThemeMode::dark);
    EXPECT_EQ(enumByName(kThemeModes, QString("Light")), ThemeMode::light);
    EXPECT_EQ(enumByName(kRcloneLogLevels, QString("NOTICE")), RcloneLogLevel::notice);
    EXPECT_EQ(enumByName(kRcloneLogLevels, QString("Debug")), RcloneLogLevel::debug);
    EXPECT_EQ(enumByName(kThemeModes, std::optional<QString>()), std::nullopt);
    EXPECT_EQ(enumByName(kThemeModes, QString()), std::nullopt);
    EXPECT_EQ(enumByName(kThemeModes, QString("darker")), std::nullopt);
    EXPECT_EQ(enumByName(kRcloneLogLevels, QString("verbose")), std::nullopt);
    // Only the listed values are candidates.
    EXPECT_EQ(enumByName(QList<ThemeMode>{ThemeMode::light}, QString("dark")), std::nullopt);
}

TEST(SettingsState, LogFilePathNeverEndsAtAFolder)
{
    const QString sep = QDir::separator();
    const QString docs = getDefaultLogFolderPath();
    struct Case
    {
        QString folder, name, expected;
    };
    // A folder that already ends in a slash gets no second separator. An empty folder and an empty
    // name are each replaced on their own, so with both empty the path is the default folder plus
    // "rclone.log".
    const QList<Case> cases = {
        {"/var/log/v", "engine.log", "/var/log/v" + sep + "engine.log"},
        {"/var/log/v/", "engine.log", "/var/log/v/engine.log"},
        {"/var/log/v", "", "/var/log/v" + sep + "rclone.log"},
        {"", "engine.log", docs + sep + "engine.log"},
        {"", "", docs + sep + "rclone.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rcloneLogFilePath(c.folder, c.name), c.expected)
            << c.folder.toStdString() << " | " << c.name.toStdString();
        // The method on the state must give the same path as the free function for the same two
        // fields.
        SettingsState state;
        state.rcloneLogFolder = c.folder;
        state.rcloneLogFileName = c.name;
        EXPECT_EQ(state.rcloneLogFilePath(), c.expected);
    }
}
