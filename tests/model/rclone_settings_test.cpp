/*
 * Writes preference lines to a temporary file, reopens the store on it and compares the loaded
 * settings with the expected ones. The table covers defaults for absent keys, the way the log
 * folder and file name combine into one path, and values that are malformed or of the wrong kind.
 */
#include "model/rclone_settings.h"

#include "support/temp_preferences.h"
#include "util/preferences.h"
#include "util/rclone_path.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// Reads the settings from a preference file holding exactly `lines`, as a hand-edited or
// earlier-written file is read at start.
RcloneSettings loadFrom(const QString& lines)
{
    // Must stay alive until the settings are loaded, as the store is read in the return statement.
    TempPreferences prefs;
    QFile file(prefs.filePath());
    // An ASSERT cannot be used here, because it returns without a value and this function has to
    // return settings.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // QSettings reads the keys of the [General] section without a group prefix, so they are found
    // under their plain names.
    file.write("[General]\n" + lines.toUtf8());
    // Closing flushes the text to disk; only then can reopening the store pick it up.
    file.close();
    prefs.reopen();
    return loadRcloneSettings(Preferences::store());
}

} // namespace

TEST(LoadRcloneSettings, Cases)
{
    // The folder and file name are joined with the platform's separator, so the expected paths are
    // built with it too.
    const QString sep = QDir::separator();
    const QString docs = getDefaultLogFolderPath();
    // Expected when the flags key is absent. A key stored with an empty value is a different case
    // and stays empty.
    const QString flags = QStringLiteral("--s3-directory-markers");
    struct Case
    {
        const char* name;
        QString lines;
        RcloneSettings expected;
    };
    // In the last case the unquoted comma matters: QSettings reads "a, b" as a list of two texts,
    // not as one text, and the loader then falls back to the default.
    const QList<Case> cases = {
        {"empty store", "", {false, "", "", flags, "", ""}},
        {"logging off ignores folder, name and level",
         "qorin.rcloneLogEnabled=false\nqorin.rcloneLogFolder=/var/log/v\nqorin.rcloneLogFileName=e.log\n"
         "qorin.rcloneLogLevel=DEBUG\n",
         {false, "", "", flags, "", ""}},
        {"logging on with everything stored",
         "qorin.rcloneLogEnabled=true\nqorin.rcloneLogFolder=/var/log/v\nqorin.rcloneLogFileName=e.log\n"
         "qorin.rcloneLogLevel=INFO\nqorin.rcloneGlobalFlags=--fast-list\n"
         "qorin.rcloneConfigLocation=/etc/rclone.conf\nqorin.rcloneLocation=/opt/rclone\n",
         {true, "/var/log/v" + sep + "e.log", "INFO", "--fast-list", "/etc/rclone.conf", "/opt/rclone"}},
        {"logging on, empty folder: the default log folder",
         "qorin.rcloneLogEnabled=true\nqorin.rcloneLogFolder=\nqorin.rcloneLogFileName=e.log\n",
         {true, docs + sep + "e.log", "", flags, "", ""}},
        {"logging on, empty file name: rclone.log, never the folder alone",
         "qorin.rcloneLogEnabled=true\nqorin.rcloneLogFolder=/var/log/v\nqorin.rcloneLogFileName=\n",
         {true, "/var/log/v" + sep + "rclone.log", "", flags, "", ""}},
        {"logging on, nothing else stored",
         "qorin.rcloneLogEnabled=true\n",
         {true, docs + sep + "rclone.log", "", flags, "", ""}},
        {"level in other letter case goes to the engine as its label",
         "qorin.rcloneLogEnabled=true\nqorin.rcloneLogLevel=debug\n",
         {true, docs + sep + "rclone.log", "DEBUG", flags, "", ""}},
        {"level the engine would refuse is left out",
         "qorin.rcloneLogEnabled=true\nqorin.rcloneLogLevel=verbose\n",
         {true, docs + sep + "rclone.log", "", flags, "", ""}},
        {"malformed log flag reads as off",
         "qorin.rcloneLogEnabled=yes\nqorin.rcloneLogLevel=INFO\n",
         {false, "", "", flags, "", ""}},
        {"stored empty global flags stay empty", "qorin.rcloneGlobalFlags=\n", {false, "", "", "", "", ""}},
        {"the executable is read from qorin.rcloneLocation only",
         "qorin.localRcloneLocation=/wrong/rclone\n",
         {false, "", "", flags, "", ""}},
        {"a list where a text belongs reads as the default",
         "qorin.rcloneGlobalFlags=a, b\nqorin.rcloneLocation=x, y\n",
         {false, "", "", flags, "", ""}},
    };
    // The fields are compared one by one, so a failing case names each field that differs.
    for (const Case& c : cases) {
        const RcloneSettings got = loadFrom(c.lines);
        EXPECT_EQ(got.logEnabled, c.expected.logEnabled) << c.name;
        EXPECT_EQ(got.logFilePath, c.expected.logFilePath) << c.name;
        EXPECT_EQ(got.logLevel, c.expected.logLevel) << c.name;
        EXPECT_EQ(got.globalFlags, c.expected.globalFlags) << c.name;
        EXPECT_EQ(got.configPath, c.expected.configPath) << c.name;
        EXPECT_EQ(got.rclonePath, c.expected.rclonePath) << c.name;
    }
}
