/*
 * Checks, with literal tables and no engine, how an alias target is split into a remote and a path
 * or taken for a local folder, and when one resolved location lies within another.
 */
#include "controller/location_resolver.h"

#include <gtest/gtest.h>

// An alias's "remote" option as the engine reads it.
TEST(LocationResolver, AnAliasTargetIsARemoteAndPathOrALocalFolder)
{
    // A colon alone does not make a remote: in "dir/with:colon" a slash comes before it, and in
    // "D:" a single letter does, so both stay local.
    const struct
    {
        const char* value;
        bool local;
        const char* remote;
        const char* path;
    } cases[] = {
        {"gdrive:docs", false, "gdrive", "docs"},
        {"gdrive:", false, "gdrive", ""},
        {"gdrive,shared_with_me:docs", false, "gdrive", "docs"},
        {"/srv/data", true, "", "/srv/data"},
        {"D:\\Data", true, "", "D:\\Data"},
        {"D:", true, "", "D:"},
        {":local:/srv/x", true, "", "/srv/x"},
        {":s3,provider=AWS:bucket/x", false, ":s3,provider=AWS", "bucket/x"},
        {"relative/dir", true, "", "relative/dir"},
        {"dir/with:colon", true, "", "dir/with:colon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const AliasTarget target = readAliasTarget(QString::fromLatin1(c.value));
        EXPECT_EQ(target.local, c.local);
        EXPECT_EQ(target.remote, QString::fromLatin1(c.remote));
        EXPECT_EQ(target.path, QString::fromLatin1(c.path));
    }
}

TEST(LocationResolver, AFolderHoldsItselfAndWhatIsBelowIt)
{
    const ResolvedLocation src{true, {}, "home/ann/src"};
    EXPECT_TRUE(src.holds({true, {}, "home/ann/src"}));
    EXPECT_TRUE(src.holds({true, {}, "home/ann/src/deep/x"}));
    // "src2" begins with the same text, so the match has to end at a path separator.
    EXPECT_FALSE(src.holds({true, {}, "home/ann/src2"}));
    EXPECT_FALSE(src.holds({true, {}, "home/ann"}));
    EXPECT_FALSE(src.holds({false, "gdrive", "home/ann/src"}));
    EXPECT_FALSE(src.holds({true, {}, "./home/ann/src"})); // below the working folder
    // An empty path is the root of its remote and holds every path there.
    EXPECT_TRUE(ResolvedLocation({false, "gdrive", ""}).holds({false, "gdrive", "a/b"}));
    // Paths with a drive letter match regardless of case.
    EXPECT_TRUE(ResolvedLocation({true, {}, "D:/Data"}).holds({true, {}, "d:/data/x"}));
}
