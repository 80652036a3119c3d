/*
 * Checks the text layer under the window channel without sockets: cutting a byte stream into
 * messages, ending a message for sending, comparing keys, and packing an engine account into one
 * line. The account test joins the parts, sending a reply through commFrame and CommLineReader
 * before it is parsed again.
 */
#include "controller/window_messages/comm_wire.h"

#include <gtest/gtest.h>

TEST(CommLineReader, HandsOutWholeTrimmedMessagesOnly)
{
    struct Case
    {
        QList<QByteArray> reads;
        QStringList messages;
    };
    const QList<Case> cases = {
        {{"auth_key:1:k\nvisible_window_count\n"}, {"auth_key:1:k", "visible_window_count"}},
        {{"auth_k", "ey:1:k", "\n"}, {"auth_key:1:k"}},
        {{"  yes \r\n\n\n"}, {"yes"}},
        {{"no"}, {}}, // waits for its end
        {{"show_window\nterm", "inate\n"}, {"show_window", "terminate"}},
    };
    for (const Case& c : cases) {
        // A reader keeps an unfinished message between feeds, so each case needs its own, while
        // the reads of one case share it.
        CommLineReader reader;
        QStringList got;
        for (const QByteArray& read : c.reads)
            got += reader.feed(read);
        EXPECT_EQ(got, c.messages) << c.reads.join('|').toStdString();
        EXPECT_FALSE(reader.overflowed());
    }
}

TEST(CommLineReader, AnEndlessMessageOverflows)
{
    CommLineReader reader;
    // The limit is inclusive: exactly kMaxMessageBytes without an end are still held, and the two
    // bytes fed next go over it.
    EXPECT_TRUE(reader.feed(QByteArray(CommLineReader::kMaxMessageBytes, 'x')).isEmpty());
    EXPECT_FALSE(reader.overflowed());
    EXPECT_TRUE(reader.feed("xx").isEmpty());
    EXPECT_TRUE(reader.overflowed());
    EXPECT_TRUE(reader.feed("\nyes\n").isEmpty()); // nothing more is taken from a broken peer
}

TEST(CommWire, FramesEndWithTheTerminator)
{
    EXPECT_EQ(commFrame(QStringLiteral("activate_app")), QByteArray("activate_app\n"));
}

TEST(CommWire, ConstantTimeEqualsComparesWholeTexts)
{
    EXPECT_TRUE(constantTimeEquals("0a1b2c", "0a1b2c"));
    EXPECT_TRUE(constantTimeEquals("", ""));
    EXPECT_FALSE(constantTimeEquals("0a1b2c", "0a1b2d"));
    EXPECT_FALSE(constantTimeEquals("0a1b2c", "0a1b2"));
    EXPECT_FALSE(constantTimeEquals("0a1b2", "0a1b2c"));
    EXPECT_FALSE(constantTimeEquals("", "x"));
    // A shorter text that is all zero bytes is no prefix match either.
    EXPECT_FALSE(constantTimeEquals(QByteArrayView("ab\0", 3), "ab"));
}

TEST(CommWire, TheEngineAccountTravelsWhateverItsCharacters)
{
    // Both texts contain ':', which also separates the fields of the reply, so they cannot travel
    // as they are.
    const CommEngineAccount engine{5582, QStringLiteral("velloram-Ab:1"), QStringLiteral("p:ss w\u00f6rd")};
    const QString reply = engineAccountReply(engine);
    EXPECT_TRUE(isEngineAccountReply(reply));
    EXPECT_EQ(readEngineAccountReply(reply), engine);
    // It survives the framing: one line, nothing the reader trims.
    const QStringList read = CommLineReader().feed(commFrame(reply));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(readEngineAccountReply(read.first()), engine);

    // In order: no engine, port 0, a port above 65535, a missing field, an empty user, a character
    // outside the base64 alphabet, and another message altogether.
    for (const QString& text :
         {engineAccountReply(std::nullopt), engineAccountReply(CommEngineAccount{0, "u", "p"}),
          QStringLiteral("engine_account:70000:dQ==:cA=="), QStringLiteral("engine_account:5582:dQ=="),
          QStringLiteral("engine_account:5582::cA=="), QStringLiteral("engine_account:5582:d*Q==:cA=="),
          QStringLiteral("yes")})
        EXPECT_FALSE(readEngineAccountReply(text)) << text.toStdString();
}
