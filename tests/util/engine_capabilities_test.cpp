#include "util/engine_capabilities.h"

#include <gtest/gtest.h>

// Every version decision reads the version the same way: Debian's 1.60, the releases around
// each cut-off, and texts that name no version at all (a failed probe's "N/A"), which count as
// a recent engine for every decision alike.
TEST(EngineCapabilities, EveryDecisionReadsTheVersionAlike)
{
    struct Case
    {
        const char* version;
        bool partialFiles;  // 1.63 and later
        bool bisyncOptions; // 1.64 and later
    };
    const Case cases[] = {
        {"v1.60.1-DEV", false, false},
        {"1.60.1", false, false},
        {"v1.62.2", false, false},
        {"v1.63.0", true, false},
        {"v1.63.1-beta.7", true, false},
        {"v1.64", true, true},
        {"v1.75.2", true, true},
        {"v2.0.0", true, true},
        {"v1.100.0", true, true},
        {"N/A", true, true},
        {"", true, true},
        {"unknown", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const QString version = QString::fromLatin1(c.version);
        EXPECT_EQ(engine::writesPartialFiles(version), c.partialFiles);
        EXPECT_EQ(engine::bisyncTakesCreateEmptySrcDirs(version), c.bisyncOptions);
        EXPECT_EQ(engine::bisyncRemoteControlTakesMaxDelete(version), c.bisyncOptions);
    }
    EXPECT_EQ(engine::readVersion(QStringLiteral("v1.60.1-DEV")), QVersionNumber(1, 60, 1));
    EXPECT_FALSE(engine::readVersion(QStringLiteral("N/A")));
}
