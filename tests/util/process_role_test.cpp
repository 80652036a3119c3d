/*
 * Checks how the start-up arguments choose the role of a process and how a window's key is made,
 * handed over and kept out of the log. parseStartupArguments gets the arguments and a function
 * that supplies the key, which it calls only for an additional window. Window ids and the log
 * history are shared by the process, so the tests compare ids with each other and clear the log
 * first.
 */
#include "util/process_role.h"

#include "support/async.h"
#include "util/global.h"
#include "util/talker.h"

#include <QPointer>
#include <QProcess>

#include <gtest/gtest.h>

TEST(ProcessRole, FirstArgumentDecides)
{
    struct Case
    {
        QStringList args;
        QString handedKey; // what the window reads as its key; empty: none handed over
        bool valid;
        ProcessRole role;
        bool clear;
        int windowId;
    };
    // Only the first argument selects the role: "--password-command" in second place leaves a main
    // window. The window switch needs a whole-number id, a numeric port and a key that was handed
    // over, or nothing is returned.
    const QList<Case> cases = {
        {{}, "", true, ProcessRole::mainWindow, false, 0},
        {{"--clear-preferences"}, "", true, ProcessRole::mainWindow, true, 0},
        {{"--password-command"}, "", true, ProcessRole::passwordCommand, false, 0},
        {{"x", "--password-command"}, "", true, ProcessRole::mainWindow, false, 0},
        {{"--client-window-standalone", "3", "6000"}, "key", true, ProcessRole::additionalWindow, false, 3},
        // A key on the command line is not taken: it would be readable in the process list.
        {{"--client-window-standalone", "3", "6000", "key"}, "", false, ProcessRole::mainWindow, false, 0},
        {{"--client-window-standalone", "3", "port"}, "key", false, ProcessRole::mainWindow, false, 0},
        {{"--client-window-standalone", "3"}, "key", false, ProcessRole::mainWindow, false, 0},
        {{"--client-window-standalone", "3.5", "6000"}, "k", false, ProcessRole::mainWindow, false, 0},
    };
    for (const Case& c : cases) {
        int reads = 0;
        const auto parsed = parseStartupArguments(c.args, [&] {
            ++reads;
            return c.handedKey;
        });
        // Only an additional window reads a key, and only once.
        EXPECT_LE(reads, 1);
        // value(0) gives an empty string for an empty list, so the case without arguments is
        // covered too.
        if (c.args.value(0) != kClientWindowSwitch)
            EXPECT_EQ(reads, 0) << c.args.join(' ').toStdString();
        if (parsed && parsed->role == ProcessRole::additionalWindow)
            EXPECT_EQ(reads, 1);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.args.join(' ').toStdString();
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->role, c.role) << c.args.join(' ').toStdString();
        EXPECT_EQ(parsed->clearPreferences, c.clear);
        EXPECT_EQ(parsed->windowId, c.windowId);
    }
    // The surplus argument "other" is ignored in favour of the handed key, whose line end is
    // removed.
    const auto client = parseStartupArguments({"--client-window-standalone", "3", "6000", "other"},
                                              [] { return QStringLiteral("key\n"); });
    EXPECT_EQ(client->commPort, 6000);
    EXPECT_EQ(client->authKey, QStringLiteral("key"));
}

TEST(ProcessRole, KeysAreLongRandomAndPlain)
{
    const QString a = generateAuthKey();
    const QString b = generateAuthKey();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains(QLatin1Char(':')));
    // An empty function can be passed here because a main window never calls it; it makes its own
    // key of 32 characters.
    EXPECT_EQ(parseStartupArguments({}, {})->authKey.size(), 32);
}

TEST(ProcessRole, ClientWindowIdsAreConsecutive)
{
    const int first = takeNextClientWindowId();
    EXPECT_GT(first, 0);
    EXPECT_EQ(takeNextClientWindowId(), first + 1);
}

TEST(ProcessRole, AWindowThatCannotStartIsLoggedWithoutItsKey)
{
    Global::talker().clear();
    const QString key = QStringLiteral("secret-key-0123");
    // The QPointer turns null once the process object is destroyed, which the last check waits
    // for.
    QPointer<QProcess> process =
        launchStandaloneWindow(kClientWindowSwitch, 3, 5590, key, QStringLiteral("/nonexistent/velloram"));
    ASSERT_TRUE(process);
    // The first matching entry decides. If it contains the key this stays false, and the wait
    // below runs out and fails.
    const auto logged = [&] {
        for (const auto& entry : Global::talker().history())
            if (entry.message.startsWith(
                    QStringLiteral("Error launching window (--client-window-standalone): ")))
                return !entry.message.contains(key);
        return false;
    };
    EXPECT_TRUE(waitUntil(logged, 5000));
    EXPECT_TRUE(waitUntil([&] { return process.isNull(); }, 2000));
}
