/*
 * Reads the engine's mount options, makes a fresh copy for each dialog and compares the built-in
 * defaults with an engine answer. Numbers and names are held twice, as a value and as the text of
 * an edit field; reading fills both, and a copy takes its texts from the values again. The two
 * helpers build a complete answer, from which the tests remove or replace one entry at a time, so
 * that a failed read can only come from that entry.
 */
#include "model/mount_options.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// The cache mode is passed as a raw JSON value so that a test can send a number, a text, a wrong
// type or nothing.
QJsonObject vfs(const QJsonValue& cacheMode)
{
    QJsonObject group{{"ReadOnly", false},
                      {"DirCacheTime", qint64(300000000000)},
                      {"CacheMaxAge", qint64(3600000000000)},
                      {"CacheMaxSize", -1},
                      {"DirPerms", 511},
                      {"FilePerms", 438}};
    // Undefined stands for a missing key; null is inserted as null, which keeps the two cases
    // apart.
    if (!cacheMode.isUndefined())
        group.insert("CacheMode", cacheMode);
    return group;
}

QJsonObject answer(const QJsonValue& cacheMode)
{
    return QJsonObject{{"mount", QJsonObject{{"AllowOther", true}, {"VolumeName", "vol"}}},
                       {"vfs", vfs(cacheMode)},
                       {"mountTypes", QJsonArray{"mount", "cmount"}},
                       {"main", QJsonObject{{"Transfers", 4}}}};
}

} // namespace

TEST(MountOptions, ReadsTheEnginesGroups)
{
    const std::optional<MountOptions> options = MountOptions::fromJson(answer(0));
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(options->mount.allowOther);
    EXPECT_EQ(options->mount.volumeName, QStringLiteral("vol"));
    // The edit text is filled from the value on reading, so a dialog shows the engine's setting at
    // once.
    EXPECT_EQ(options->mount.volumeNameController.text, QStringLiteral("vol"));
    EXPECT_FALSE(options->mount.networkMode); // absent
    EXPECT_EQ(options->vfs.cacheMaxSize, -1);
    EXPECT_EQ(options->vfs.dirPerms, 511);
    EXPECT_EQ(options->vfs.dirCacheTimeController.text, QStringLiteral("300000000000"));
    EXPECT_EQ(options->vfs.filePermsController.text, QStringLiteral("438"));
    EXPECT_EQ(options->mountTypes, (QStringList{"mount", "cmount"}));
    // This list does not come from the answer; its order is also the numbering of the modes, with
    // 0 for "off".
    EXPECT_EQ(options->cacheModes, (QStringList{"off", "minimal", "writes", "full"}));
    // Reading selects nothing: the choice is left empty until somebody makes it.
    EXPECT_EQ(options->selectedMountType, QString());
}

TEST(MountOptions, CacheModeInBothForms)
{
    // A number is an index into the four modes and a text is taken by name. A number outside 0 to
    // 3, null, a missing key or a wrong type falls back to "writes" and does not fail the read.
    const std::pair<QJsonValue, const char*> cases[] = {
        {0, "off"},
        {1, "minimal"},
        {2, "writes"},
        {3, "full"},
        {7, "writes"},
        {-1, "writes"},
        {"minimal", "minimal"},
        {QJsonValue::Null, "writes"},
        {QJsonValue::Undefined, "writes"},
        {true, "writes"},
    };
    for (const auto& [value, mode] : cases)
        EXPECT_EQ(MountOptions::fromJson(answer(value))->vfs.cacheMode, QLatin1String(mode))
            << QJsonObject{{"v", value}}.value("v").toVariant().toString().toStdString();
}

TEST(MountOptions, AMissingOrMistypedRequiredEntryFailsTheWhole)
{
    // Removing any one of the three groups is enough to lose the whole answer; no partly filled
    // options come back.
    for (const char* key : {"mount", "vfs", "mountTypes"}) {
        QJsonObject broken = answer(0);
        broken.remove(key);
        EXPECT_FALSE(MountOptions::fromJson(broken).has_value()) << key;
    }
    QJsonObject numberTypes = answer(0);
    numberTypes.insert("mountTypes", QJsonArray{1});
    EXPECT_FALSE(MountOptions::fromJson(numberTypes).has_value());
    // Unlike the cache mode, these six have no fallback.
    for (const char* key :
         {"ReadOnly", "DirCacheTime", "CacheMaxAge", "CacheMaxSize", "DirPerms", "FilePerms"}) {
        QJsonObject broken = answer(0);
        QJsonObject group = vfs(0);
        group.remove(key);
        broken.insert("vfs", group);
        EXPECT_FALSE(MountOptions::fromJson(broken).has_value()) << key;
    }
    QJsonObject noVolume = answer(0);
    noVolume.insert("mount", QJsonObject{{"AllowOther", false}});
    EXPECT_FALSE(MountOptions::fromJson(noVolume).has_value());
    // NetworkMode may be null or absent and then reads as false, while AllowOther and VolumeName
    // are given here because VolumeName at least is required.
    QJsonObject nullNetwork = answer(0);
    nullNetwork.insert(
        "mount", QJsonObject{{"AllowOther", false}, {"VolumeName", ""}, {"NetworkMode", QJsonValue::Null}});
    EXPECT_FALSE(MountOptions::fromJson(nullNetwork)->mount.networkMode);
}

TEST(MountOptions, EachDialogCopyStartsFromTheEnginesNumbers)
{
    // Mode 3 is index 3 of the list, which is why the copy at the end still says "full".
    MountOptions held = *MountOptions::fromJson(answer(3));
    held.selectedMountType = QStringLiteral("cmount");
    held.selectedCacheMode = QStringLiteral("full");
    MountOptions first = MountOptions::copy(held);
    // Edits to the first copy must not reach the holder, or the second dialog would open with "12"
    // in place of "-1".
    first.vfs.cacheMaxSizeController.text = QStringLiteral("12");
    first.mount.volumeNameController.text = QStringLiteral("typed");
    first.mountTypes << QStringLiteral("extra");
    // Only the edit text changes; volumeName itself stays "vol", and that is what the next copy
    // has to start from.
    held.mount.volumeNameController.text = QStringLiteral("typed in the holder");

    const MountOptions second = MountOptions::copy(held);
    // The holder had both choices set, yet a copy begins without them.
    EXPECT_EQ(second.selectedMountType, QString());
    EXPECT_EQ(second.selectedCacheMode, QString());
    EXPECT_EQ(second.vfs.cacheMaxSizeController.text, QStringLiteral("-1"));
    EXPECT_EQ(second.mount.volumeNameController.text, QStringLiteral("vol")); // the value, not the text
    EXPECT_EQ(second.mountTypes, (QStringList{"mount", "cmount"}));
    EXPECT_EQ(second.vfs.cacheMode, QStringLiteral("full"));
    EXPECT_EQ(second.cacheModes, (QStringList{"off", "minimal", "writes", "full"}));
}

TEST(MountOptions, BuiltInDefaultsAreTheEnginesOwn)
{
    // Keeps the defaults equal to a typical answer: they serve as options when no answer has been
    // read, so the edit texts must be the same numbers. The list of mount types stays empty, as it
    // is filled only from an answer.
    const MountOptions defaults = MountOptions::builtInDefaults();
    const MountOptions engine = *MountOptions::fromJson(answer(0));
    EXPECT_EQ(defaults.vfs.dirCacheTimeController.text, engine.vfs.dirCacheTimeController.text);
    EXPECT_EQ(defaults.vfs.cacheMaxAgeController.text, engine.vfs.cacheMaxAgeController.text);
    EXPECT_EQ(defaults.vfs.cacheMaxSizeController.text, engine.vfs.cacheMaxSizeController.text);
    EXPECT_EQ(defaults.vfs.dirPermsController.text, QStringLiteral("511"));
    EXPECT_EQ(defaults.vfs.filePermsController.text, QStringLiteral("438"));
    EXPECT_TRUE(defaults.mountTypes.isEmpty());
}
