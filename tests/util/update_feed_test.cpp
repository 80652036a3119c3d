/*
 * Checks the version comparison, the choice of the newest feed item and a whole update check
 * against a local fake HTTP server. The check takes its server from Preferences and returns an
 * update only if the feed's newest version is above the one passed in.
 */
#include "support/async.h"
#include "support/fake_http_server.h"
#include "support/temp_preferences.h"
#include "util/preferences.h"
#include "util/update_feed.h"

#include <gtest/gtest.h>

namespace {
// As text, "1.10.0" sorts before "1.9.3", and the older item stands first, so neither comparing
// text nor taking the first item would find the newest.
const QByteArray kAppcast = R"(<?xml version="1.0"?>
<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle" version="2.0"><channel>
<item><title>1.9.3</title><link>https://example.invalid/download/1.9.3</link>
  <enclosure url="https://example.invalid/a.exe" sparkle:version="1.9.3"/></item>
<item><title>1.10.0</title><link>https://example.invalid/download/1.10.0</link>
  <enclosure url="https://example.invalid/b.exe" sparkle:version="1.10.0"/></item>
</channel></rss>)";
} // namespace

TEST(UpdateFeed, ComparesVersionsByNumber)
{
    EXPECT_GT(UpdateFeed::compareVersions("1.10.0", "1.9.3"), 0);
    // A leading "v" is ignored and a missing part counts as zero.
    EXPECT_EQ(UpdateFeed::compareVersions("v1.2", "1.2.0"), 0);
    EXPECT_LT(UpdateFeed::compareVersions("1.2.0", "1.2.1"), 0);
}

TEST(UpdateFeed, PicksTheNewestItemAndRejectsBrokenFeeds)
{
    const auto newest = UpdateFeed::newestItem(kAppcast);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, QStringLiteral("1.10.0"));
    EXPECT_EQ(newest->downloadPage, QUrl("https://example.invalid/download/1.10.0"));
    // Feed text that is cut off gives no item instead of a partial one.
    EXPECT_FALSE(UpdateFeed::newestItem("<rss><channel><item>"));
}

TEST(UpdateFeed, DoesNothingWithoutAServerAndTellsOnlyOfNewerVersions)
{
    TempPreferences prefs;
    EXPECT_TRUE(UpdateFeed::feedUrl().isEmpty());
    // With no server stored there is no feed address, and the check ends without a result.
    EXPECT_FALSE(runTask(UpdateFeed::check("1.0.0")));

    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    FakeHttpServer::Response response;
    response.body = kAppcast;
    response.contentType = "application/xml";
    server.setResponse(response);
    Preferences::store().setValue(UpdateFeed::kServerKey, server.address());
    const auto update = runTask(UpdateFeed::check("1.0.0"));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, QStringLiteral("1.10.0"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, QByteArray("/appcast/appcast-win.xml"));
    // The feed's newest version equals the one passed in, so there is nothing to tell.
    EXPECT_FALSE(runTask(UpdateFeed::check("1.10.0")));
}
