/*
 * Converts between channel bytes and messages: a message is one line of Latin-1 text ended by a
 * newline. CommLineReader keeps an unfinished line between calls, and the engine account travels
 * as one such line with its text fields in base64.
 */
#include "controller/window_messages/comm_wire.h"

// Fed "ab\ncd" it returns "ab" and keeps "cd"; a following "e\n" returns "cde". Blank lines are
// dropped.
QStringList CommLineReader::feed(QByteArrayView bytes)
{
    QStringList messages;
    if (m_overflowed)
        return messages;
    m_pending.append(bytes);
    qsizetype start = 0;
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', start)) {
        const QString text = QString::fromLatin1(m_pending.constData() + start, end - start).trimmed();
        if (!text.isEmpty())
            messages.append(text);
        start = end + 1;
    }
    m_pending.remove(0, start);
    // Measures only the unfinished rest. Once over the limit, later calls return nothing.
    if (m_pending.size() > kMaxMessageBytes) {
        m_overflowed = true;
        m_pending.clear();
    }
    return messages;
}

QByteArray commFrame(const QString& message)
{
    // The message must hold no newline, or the reader would split it in two.
    return message.toLatin1() + '\n';
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // Every byte of the longer text is looked at whatever the contents.
    const qsizetype length = qMax(a.size(), b.size());
    // Starts at 1 for unequal lengths, since padding with 0 would make "a" equal "a" plus a zero
    // byte.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

namespace {
const QString kEngineAccountPrefix = QStringLiteral("engine_account:");

QString base64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> fromBase64(const QString& text)
{
    // Invalid characters fail the decoding instead of being skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromUtf8(*decoded);
}
} // namespace

QString engineAccountReply(const std::optional<CommEngineAccount>& engine)
{
    if (!engine || engine->port <= 0 || engine->port > 65535)
        return kEngineAccountPrefix + QStringLiteral("none");
    // The account in base64: the fields are separated by ":", which a name may hold.
    return kEngineAccountPrefix + QString::number(engine->port) + QLatin1Char(':') + base64(engine->user) +
           QLatin1Char(':') + base64(engine->password);
}

bool isEngineAccountReply(const QString& text)
{
    return text.startsWith(kEngineAccountPrefix);
}

std::optional<CommEngineAccount> readEngineAccountReply(const QString& text)
{
    if (!isEngineAccountReply(text))
        return std::nullopt;
    // "5000:dQ==:cA==" gives port 5000, user "u" and password "p"; "none" is a single field and
    // yields no account.
    const QStringList fields = text.mid(kEngineAccountPrefix.size()).split(QLatin1Char(':'));
    if (fields.size() != 3)
        return std::nullopt;
    bool ok = false;
    const int port = fields[0].toInt(&ok, 10);
    const std::optional<QString> user = fromBase64(fields[1]);
    const std::optional<QString> password = fromBase64(fields[2]);
    if (!ok || port <= 0 || port > 65535 || !user || !password || user->isEmpty() || password->isEmpty())
        return std::nullopt;
    return CommEngineAccount{port, *user, *password};
}
