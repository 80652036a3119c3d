/*
 * Compares isEngineDuration with a running rclone engine, so that the program accepts the same age
 * texts as the engine. Each text is sent as the MaxAge filter of a listing, and an error in the
 * reply means that the engine refused it. The table holds the expected answers, which makes a
 * change in the engine visible as such.
 */
#include "util/engine_duration.h"

#include "support/rclone_engine.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

struct AgeCase
{
    // Read as UTF-8, since one of the units contains a µ.
    const char* text;
    bool taken;
};

// Ages as users write them, and the edges of each form the engine reads.
const AgeCase kAges[] = {
    {"12h30m45s", true},
    {"2h30m", true},
    {"1.5h", true},
    {".5h", true},
    {"5.h", true},
    {"-1h", true},
    {"+1h", true},
    {"1m1m", true},
    {"100ms", true},
    {"10us", true},
    {"10µs", true},
    {"5ns", true},
    {"0", true},
    {"30d", true},
    {"1w", true},
    {"1M", true},
    {"2y", true},
    {"1.5d", true},
    {"1", true},
    {"3.5", true},
    {"1e3", true},
    {"1_0d", true},
    {"off", true},
    {"2006-01-02", true},
    {"2006-01-02 15:04:05", true},
    {"2006-01-02T15:04:05", true},
    {"2006-01-02T15:04:05Z", true},
    {"2006-01-02T15:04:05+02:00", true},
    {"2y30d12h30m45s", false}, // the old hint's example: suffixes do not combine
    {"30d12h", false},
    {"1d12h", false},
    {"1w2d", false},
    {"1 week", false},
    {"1week", false},
    {"", false},
    {" 1h", false},
    {"1h ", false},
    {"1h30", false},
    {"1h-5m", false},
    {"1e3s", false},
    {"0x10d", false},
    {"ms", false},
    {"h", false},
    {"infinity", false},
    {"3000000h", false}, // more than the engine's durations hold
    {"2006-1-2", false},
    {"2006-02-30", false},
    {"Off", false},
};

} // namespace

TEST(EngineDuration, TakesExactlyTheAgesTheEngineTakes)
{
    RcloneEngine::Options options;
    options.noAuth = true;
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    // The folder exists and is empty, so the listing itself has no reason to fail and an error
    // points to the age.
    const QString folder = engine.tempPath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const AgeCase& age : kAges) {
        const QString text = QString::fromUtf8(age.text);
        SCOPED_TRACE(age.text);
        // Any request reads its filter first: a refused age is refused before the listing.
        const QJsonObject reply =
            engine.callBlocking(QStringLiteral("operations/list"),
                                {{"fs", folder}, {"remote", ""}, {"_filter", QJsonObject{{"MaxAge", text}}}});
        const bool engineTakes = !reply.contains(QStringLiteral("error"));
        // This compares the engine with the table, the next check compares our function with the
        // engine. If only this one fails, the function still agrees with the engine and the table
        // is out of date.
        EXPECT_EQ(engineTakes, age.taken)
            << "the engine has changed: " << reply.value("error").toString().toStdString();
        EXPECT_EQ(isEngineDuration(text), engineTakes);
    }
}
