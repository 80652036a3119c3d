/*
 * Stores a timestamp's text in a few bytes and gives back exactly the same text. pack accepts only
 * the one fixed shape and turns it into numbers; text of another shape is kept as a heap QString
 * whose pointer lies in the same bytes. m_kind tells which form the bytes hold, so it is checked
 * before they are read. copyPackedLatin1 reverses pack, and both must agree on the bit layout.
 */
#include "model/time_text.h"

#include <cstring>

namespace {

// "YYYY-MM-DDTHH:MM:SS", then an optional fraction of 1 to 9 digits, then "Z" or "+HH:MM" /
// "-HH:MM". The 14 digits of the clock, the fraction and the 4 digits of the offset are kept as
// numbers: clock | fraction digits << 47 | zone << 51 in the first 8 bytes, the fraction in the
// next 4, the offset in the last 2.
constexpr char kClockForm[] = "0000-00-00T00:00:00";
constexpr qsizetype kClockLength = sizeof(kClockForm) - 1;
constexpr int kMaxFraction = 9;
constexpr qsizetype kMaxLength = kClockLength + 1 + kMaxFraction + 6;
constexpr char kZones[] = {'Z', '+', '-'};

char16_t charAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}
char16_t charAt(QByteArrayView text, qsizetype i)
{
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended.
    return static_cast<unsigned char>(text[i]);
}

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

} // namespace

static_assert(kMaxLength == TimeText::kMaxPackedLength, "the packed form's longest text");
static_assert(alignof(TimeText) == 1 && sizeof(TimeText) == 15, "kept to the bytes it needs");

TimeText::TimeText(const QString& text)
{
    if (text.isNull())
        return;
    // An empty but non-null text fails to pack and is kept as other text, so it stays distinct
    // from null.
    if (!pack(QStringView(text)))
        setOther(text);
}

TimeText TimeText::fromLatin1(QByteArrayView text)
{
    TimeText time;
    if (!time.pack(text))
        time.setOther(QString::fromLatin1(text.data(), text.size()));
    return time;
}

TimeText::TimeText(const TimeText& other) : m_kind(other.m_kind)
{
    // Each object owns its QString, so a copy needs a new one; sharing the pointer would delete it
    // twice.
    if (m_kind == kOther)
        setOther(*other.other());
    else
        std::memcpy(m_bytes, other.m_bytes, sizeof(m_bytes));
}

TimeText::TimeText(TimeText&& other) noexcept : m_kind(other.m_kind)
{
    std::memcpy(m_bytes, other.m_bytes, sizeof(m_bytes));
    other.m_kind = kNull; // the other text, if any, now belongs here
}

TimeText& TimeText::operator=(const TimeText& other)
{
    // The copy is completed in a temporary before this object is cleared, so a failed allocation
    // leaves the old value intact.
    if (this != &other)
        *this = TimeText(other);
    return *this;
}

TimeText& TimeText::operator=(TimeText&& other) noexcept
{
    if (this != &other) {
        clear();
        std::memcpy(m_bytes, other.m_bytes, sizeof(m_bytes));
        m_kind = other.m_kind;
        other.m_kind = kNull;
    }
    return *this;
}

TimeText::~TimeText()
{
    clear();
}

void TimeText::clear()
{
    if (m_kind == kOther)
        delete other();
    m_kind = kNull;
}

// Does not free a text already held, so call it only on an object that owns none.
void TimeText::setOther(const QString& text)
{
    QString* copy = new QString(text);
    // The object has an alignment of 1, so the pointer is copied bytewise here and in other().
    std::memcpy(m_bytes, &copy, sizeof(copy));
    m_kind = kOther;
}

QString* TimeText::other() const
{
    QString* text = nullptr;
    std::memcpy(&text, m_bytes, sizeof(text));
    return text;
}

template <typename Text> bool TimeText::pack(const Text& text)
{
    const qsizetype n = text.size();
    // At least 20 characters, the clock and a "Z", which also makes reading the character after
    // the clock valid.
    if (n < kClockLength + 1 || n > kMaxLength)
        return false;
    quint64 clock = 0;
    for (qsizetype i = 0; i < kClockLength; ++i) {
        const char16_t c = charAt(text, i);
        if (kClockForm[i] != '0') {
            if (c != char16_t(kClockForm[i]))
                return false;
        } else if (isDigit(c)) {
            // Only the shape is checked, not the calendar: month 13 packs too and comes back
            // unchanged.
            clock = clock * 10 + (c - '0');
        } else {
            return false;
        }
    }
    qsizetype i = kClockLength;
    quint32 fraction = 0;
    quint64 fractionDigits = 0;
    if (charAt(text, i) == '.') {
        // The digit count is kept beside the value to preserve leading zeros: ".050" is stored as
        // 50 with 3 digits. A tenth digit ends the loop and is then refused as a zone sign.
        for (++i; i < n && isDigit(charAt(text, i)) && fractionDigits < kMaxFraction; ++i, ++fractionDigits)
            fraction = fraction * 10 + (charAt(text, i) - '0');
        if (fractionDigits == 0)
            return false;
    }
    if (i >= n)
        return false;
    quint64 zone = 0;
    quint16 offset = 0;
    const char16_t sign = charAt(text, i++);
    if (sign == 'Z') {
        if (i != n)
            return false;
    } else if (sign == '+' || sign == '-') {
        if (n - i != 5 || charAt(text, i + 2) != ':')
            return false;
        for (const qsizetype at : {i, i + 1, i + 3, i + 4}) {
            if (!isDigit(charAt(text, at)))
                return false;
            // "+05:30" becomes 530, split again by dividing by 100.
            offset = static_cast<quint16>(offset * 10 + (charAt(text, at) - '0'));
        }
        zone = sign == '+' ? 1 : 2;
    } else {
        return false;
    }
    // Fourteen digits stay below 2^47, so the clock cannot run into the digit count above it.
    // Nothing is written to the object before this point, so a refused text leaves it unchanged.
    const quint64 head = clock | fractionDigits << 47 | zone << 51;
    std::memcpy(m_bytes, &head, 8);
    std::memcpy(m_bytes + 8, &fraction, 4);
    std::memcpy(m_bytes + 12, &offset, 2);
    m_kind = kPacked;
    return true;
}

// Returns the length written, 0 for null or -1 for other text. The buffer needs room for 35
// characters, and no terminating zero is added.
qsizetype TimeText::copyPackedLatin1(char* text) const
{
    if (m_kind == kNull)
        return 0;
    if (m_kind == kOther)
        return -1;
    quint64 head = 0;
    quint32 fraction = 0;
    quint16 offset = 0;
    std::memcpy(&head, m_bytes, 8);
    std::memcpy(&fraction, m_bytes + 8, 4);
    std::memcpy(&offset, m_bytes + 12, 2);
    const auto digits = [](char* out, quint64 value, int count) {
        for (int k = count - 1; k >= 0; --k, value /= 10)
            out[k] = static_cast<char>('0' + value % 10);
    };
    std::memcpy(text, kClockForm, kClockLength);
    quint64 clock = head & ((quint64(1) << 47) - 1);
    // Runs backwards because the remainder by 10 yields the last digit first; separators stay as
    // copied from the form.
    for (qsizetype i = kClockLength - 1; i >= 0; --i) {
        if (kClockForm[i] == '0') {
            text[i] = static_cast<char>('0' + clock % 10);
            clock /= 10;
        }
    }
    qsizetype n = kClockLength;
    const int fractionDigits = static_cast<int>((head >> 47) & 0xF);
    if (fractionDigits > 0) {
        text[n++] = '.';
        digits(text + n, fraction, fractionDigits);
        n += fractionDigits;
    }
    const int zone = static_cast<int>((head >> 51) & 0x3);
    text[n++] = kZones[zone];
    if (zone != 0) {
        digits(text + n, offset / 100, 2);
        text[n + 2] = ':';
        digits(text + n + 3, offset % 100, 2);
        n += 5;
    }
    return n;
}

QString TimeText::toString() const
{
    if (m_kind == kNull)
        return QString();
    if (m_kind == kOther)
        return *other();
    char text[kMaxLength];
    return QString::fromLatin1(text, copyPackedLatin1(text));
}
