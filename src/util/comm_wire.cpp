/*
 * Cuts a stream of bytes into messages that end in a newline, frames outgoing ones the same way,
 * and compares two byte texts without stopping at the first difference. `feed` keeps an unfinished
 * message in `m_pending` until later bytes complete it. Once a leftover exceeds the limit it is
 * dropped, and the reader gives no messages while `m_overflowed` is set.
 */
#include "util/comm_wire.h"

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
    // After "a\nb", "a" has been taken, `start` is 2 and "b" stays for the next call.
    m_pending.remove(0, start);
    // Checked after the complete messages are taken out, so only the unfinished one counts, and
    // this call still returns the others.
    if (m_pending.size() > kMaxMessageBytes) {
        m_overflowed = true;
        m_pending.clear();
    }
    return messages;
}

QByteArray commFrame(const QString& message)
{
    return message.toLatin1() + '\n';
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // Every byte of the longer text is looked at whatever the contents.
    const qsizetype length = qMax(a.size(), b.size());
    // Missing bytes are read as 0 below, so without this a text would equal itself with zero bytes
    // added.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}
