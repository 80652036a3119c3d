/*
 * Converts the settings' enumerations to names, labels and locales, and works out the engine's log
 * file path. The value lists and the enumName overloads together serve enumByName, which walks a
 * list and compares names to turn text back into a value. A new enumerator therefore needs an
 * entry in both its list and its enumName.
 */
#include "model/settings_state.h"

#include <QDir>

// Keeps the order of the enumeration, where the position is what gets stored: korean is 1.
// Inserting a language before the end would shift the meaning of saved indexes.
const QList<UILanguage> kUILanguages = {
    UILanguage::english,
    UILanguage::korean,
    UILanguage::french,
    UILanguage::german,
    UILanguage::chineseSimplified,
    UILanguage::chineseTraditional,
    UILanguage::japanese,
    UILanguage::spanish,
};
const QList<ExplorerViewLayout> kExplorerViewLayouts = {ExplorerViewLayout::horizontal,
                                                        ExplorerViewLayout::vertical};
const QList<ThemeMode> kThemeModes = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
const QList<RcloneLogLevel> kRcloneLogLevels = {RcloneLogLevel::debug, RcloneLogLevel::info,
                                                RcloneLogLevel::notice, RcloneLogLevel::error};

QString enumName(UILanguage value)
{
    // There is no default case, so compilers that check enum switches can report a forgotten
    // language; the empty string after the switch is reached only by a value outside the
    // enumeration.
    switch (value) {
    case UILanguage::english:
        return QStringLiteral("english");
    case UILanguage::korean:
        return QStringLiteral("korean");
    case UILanguage::french:
        return QStringLiteral("french");
    case UILanguage::german:
        return QStringLiteral("german");
    case UILanguage::chineseSimplified:
        return QStringLiteral("chineseSimplified");
    case UILanguage::chineseTraditional:
        return QStringLiteral("chineseTraditional");
    case UILanguage::japanese:
        return QStringLiteral("japanese");
    case UILanguage::spanish:
        return QStringLiteral("spanish");
    }
    return QString();
}

QString enumName(ExplorerViewLayout value)
{
    // Any value but vertical gives "horizontal", so a third layout would need its own branch.
    return value == ExplorerViewLayout::vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

QString enumName(Brightness value)
{
    return value == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

QString enumName(ThemeMode value)
{
    switch (value) {
    case ThemeMode::system:
        return QStringLiteral("system");
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    }
    return QString();
}

QString enumName(RcloneLogLevel value)
{
    switch (value) {
    case RcloneLogLevel::debug:
        return QStringLiteral("debug");
    case RcloneLogLevel::info:
        return QStringLiteral("info");
    case RcloneLogLevel::notice:
        return QStringLiteral("notice");
    case RcloneLogLevel::error:
        return QStringLiteral("error");
    }
    return QString();
}

QString uiLanguageLabel(UILanguage language)
{
    switch (language) {
    case UILanguage::english:
        return QStringLiteral("English");
    case UILanguage::korean:
        return QStringLiteral("Korean");
    case UILanguage::french:
        return QStringLiteral("French");
    case UILanguage::german:
        return QStringLiteral("German");
    case UILanguage::chineseSimplified:
        return QStringLiteral("Chinese Simplified");
    case UILanguage::chineseTraditional:
        return QStringLiteral("Chinese Traditional");
    case UILanguage::japanese:
        return QStringLiteral("Japanese");
    case UILanguage::spanish:
        return QStringLiteral("Spanish");
    }
    return QString();
}

QLocale uiLanguageLocale(UILanguage language)
{
    switch (language) {
    case UILanguage::english:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case UILanguage::korean:
        return QLocale(QLocale::Korean, QLocale::SouthKorea);
    case UILanguage::french:
        return QLocale(QLocale::French, QLocale::France);
    case UILanguage::german:
        return QLocale(QLocale::German, QLocale::Germany);
    case UILanguage::chineseSimplified:
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case UILanguage::chineseTraditional:
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    case UILanguage::japanese:
        return QLocale(QLocale::Japanese, QLocale::Japan);
    case UILanguage::spanish:
        return QLocale(QLocale::Spanish, QLocale::Spain);
    }
    // A value outside the enumeration still gets a usable locale, where the text functions give an
    // empty string.
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString rcloneLogLevelLabel(RcloneLogLevel level)
{
    // The label is derived from the name, so renaming a level changes what the engine receives.
    // enumByName ignores case, so "NOTICE" still matches "notice".
    return enumName(level).toUpper();
}

QString rcloneLogFilePath(const QString& folder, const QString& fileName)
{
    const QString base = folder.isEmpty() ? getDefaultLogFolderPath() : folder;
    const QString name = fileName.isEmpty() ? kDefaultRcloneLogFileName : fileName;
    // An absolute file name overrides the folder: on Unix, "/var/log" with "/tmp/r.log" gives
    // "/tmp/r.log".
    if (QDir::isAbsolutePath(name))
        return name;
    const QChar separator = QDir::separator();
    // Both separators are tested because a Windows folder may end in either. On Unix, "/var/log"
    // and "/var/log/" with "rclone.log" both give "/var/log/rclone.log".
    if (base.endsWith(QLatin1Char('/')) || base.endsWith(separator))
        return base + name;
    return base + separator + name;
}

QString SettingsState::rcloneLogFilePath() const
{
    // The leading :: reaches the free function, which this member's own name hides.
    return ::rcloneLogFilePath(rcloneLogFolder, rcloneLogFileName);
}
