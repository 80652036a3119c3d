/*
 * Checks that TimeText gives text back unchanged, whether it is a well-formed time, a near miss or
 * no time at all. The first test sends each string in both as a QString and as Latin-1 bytes; the
 * second checks that copies and moves hold their own text.
 */
#include "model/time_text.h"

#include <gtest/gtest.h>

TEST(TimeText, GivesBackExactlyTheTextItWasGiven)
{
    const char* cases[] = {
        // The engine's forms: every fraction length, leading and trailing zeros, both zones.
        "2024-01-02T03:04:05Z",
        "2024-01-02T03:04:05.1Z",
        "2024-01-02T03:04:05.000000001Z",
        "2024-01-02T03:04:05.123456789Z",
        "9999-12-31T23:59:60.999999999+14:00",
        "0000-00-00T00:00:00.0-00:00",
        "2024-01-02T03:04:05.12-09:30",
        // Anything else is kept as it is.
        "",
        "t",
        "2024-01-02T03:04:05",
        "2024-01-02T03:04:05.Z",
        "2024-01-02T03:04:05.1234567890Z",
        "2024-01-02t03:04:05z",
        "2024-01-02T03:04:05+0100",
        "2024-01-02T03:04:05+01:00 ",
        "2024-01-02 03:04:05Z",
        "\b\f\n\r\t",
    };
    for (const char* text : cases) {
        const QString expected = QString::fromLatin1(text);
        const TimeText fromText(expected);
        EXPECT_EQ(fromText.toString(), expected) << text;
        EXPECT_EQ(TimeText::fromLatin1(QByteArrayView(text)).toString(), expected) << text;
        // This covers the "" case too: empty text is still text, while a default TimeText and one
        // made from a null QString are null.
        EXPECT_FALSE(fromText.isNull());
    }
    const QString wide = QStringLiteral("2024-01-02T03:04:05\u00e9Z");
    EXPECT_EQ(TimeText(wide), wide);
    EXPECT_TRUE(TimeText().isNull());
    EXPECT_TRUE(TimeText(QString()).toString().isNull());
}

TEST(TimeText, CopiesAndMovesKeepTheirOwnText)
{
    for (const QString& text : {QStringLiteral("2024-01-02T03:04:05.5Z"), QStringLiteral("other text")}) {
        TimeText a(text);
        TimeText b(a);
        TimeText c;
        c = a;
        // Overwriting the source shows that b and c do not follow it.
        a = TimeText(QStringLiteral("x"));
        EXPECT_EQ(b, text);
        EXPECT_EQ(c, b);
        TimeText d(std::move(b));
        EXPECT_EQ(d, text);
        c = std::move(d);
        EXPECT_EQ(c, text);
        const TimeText& same = c;
        // Assigns c to itself through a reference; an assignment that dropped its old text before
        // reading the new would lose it.
        c = same;
        EXPECT_EQ(c, text);
        EXPECT_EQ(a, QStringLiteral("x"));
    }
}
