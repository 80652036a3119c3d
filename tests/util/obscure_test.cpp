/*
 * Checks the obscured form of secrets in both directions against the engine. The first test takes
 * the IV out of values the engine made and expects the same text again; the second lets the engine
 * reveal values made here with IVs of their own.
 */
#include "util/obscure.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Strict decoding: a character outside the URL-safe alphabet gives an empty array, so the size
// checks fail.
QByteArray decoded(const QString& obscured)
{
    return QByteArray::fromBase64(obscured.toLatin1(),
                                  QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
}

} // namespace

// Values the engine's "obscure" command made: under the same IV the program makes them alike.
TEST(Obscure, MatchesTheEnginesFormUnderTheSameIv)
{
    const struct
    {
        const char* plain;
        const char* engine;
    } cases[] = {
        {"Velloram secret ü", "tUS69kTJ5ZLJ2rN6sIMbjmCDxuytpiU1p_HJYSshhdhb6C"},
        {"x", "VBlG11SsnAcP-3Klbm3v9Ws"},
    };
    for (const auto& c : cases) {
        const QString engine = QString::fromLatin1(c.engine);
        // The IV is the first 16 bytes of the decoded value, with the encrypted text after it.
        const QByteArray iv = decoded(engine).left(16);
        ASSERT_EQ(iv.size(), 16) << c.engine;
        EXPECT_EQ(obscure::obscureWithIv(QString::fromUtf8(c.plain), iv), engine) << c.plain;
    }
    // An IV of 15 bytes is refused with an empty result.
    EXPECT_TRUE(obscure::obscureWithIv(QStringLiteral("x"), QByteArray(15, 'a')).isEmpty());
}

// Each value gets its own IV, no padding and only URL-safe characters; the engine on the path
// reveals it; an empty value stays empty.
TEST(Obscure, FreshIvEachTimeAndTheEngineRevealsIt)
{
    const QString secret = QStringLiteral(" pass with blanks/and+signs? ");
    const QString first = obscure::obscure(secret);
    const QString second = obscure::obscure(secret);
    EXPECT_NE(first, second);
    for (const QString& value : {first, second}) {
        // Encryption keeps the length: 16 bytes of IV plus 29 of secret make 45.
        EXPECT_EQ(decoded(value).size(), 16 + secret.toUtf8().size());
        EXPECT_FALSE(value.contains(QLatin1Char('=')) || value.contains(QLatin1Char('+')) ||
                     value.contains(QLatin1Char('/')))
            << value.toStdString();
        QProcess reveal;
        // The "--" ends the options, since an obscured value may itself begin with a dash.
        reveal.start(QStringLiteral("rclone"), {QStringLiteral("reveal"), QStringLiteral("--"), value});
        ASSERT_TRUE(reveal.waitForFinished(60000));
        EXPECT_EQ(reveal.exitCode(), 0) << reveal.readAllStandardError().toStdString();
        QString out = QString::fromUtf8(reveal.readAllStandardOutput());
        // Removes just the one line end; trimming would also eat the blanks around the secret.
        if (out.endsWith(QLatin1Char('\n')))
            out.chop(1);
        EXPECT_EQ(out, secret);
    }
    EXPECT_TRUE(obscure::obscure(QString()).isEmpty());
}
