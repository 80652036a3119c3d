#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// A modification time as the engine writes it, kept small: a time in the engine's usual
// form ("2024-01-02T03:04:05.123456789+01:00", "…Z", any number of fraction digits) is held
// as its digits, any other text as it is. It reads back as exactly the text it was given.
// One byte aligned, so small members placed after it share its word.
class TimeText
{
public:
    TimeText() = default;
    TimeText(const QString& text); // NOLINT: implicit, to stand where a QString did
    TimeText(const TimeText& other);
    TimeText(TimeText&& other) noexcept;
    TimeText& operator=(const TimeText& other);
    TimeText& operator=(TimeText&& other) noexcept;
    ~TimeText();

    // The text of bytes below 0x80 only, as a listing reply holds it.
    static TimeText fromLatin1(QByteArrayView text);

    QString toString() const;
    // The longest text of an engine time kept packed.
    static constexpr qsizetype kMaxPackedLength = 35;
    // Writes the text into `out` (room for kMaxPackedLength bytes) without allocating when it is
    // empty or an engine time kept packed, and gives its length; -1 for any other text.
    qsizetype copyPackedLatin1(char* out) const;
    operator QString() const { return toString(); } // NOLINT
    bool isNull() const { return m_kind == kNull; }

    friend bool operator==(const TimeText& a, const TimeText& b) { return a.toString() == b.toString(); }
    friend bool operator==(const TimeText& a, const QString& b) { return a.toString() == b; }

private:
    enum Kind : unsigned char { kNull, kPacked, kOther };

    template <typename Text> bool pack(const Text& text);
    void setOther(const QString& text);
    QString* other() const;
    void clear();

    unsigned char m_bytes[14] = {}; // the packed digits, or the address of the other text
    Kind m_kind = kNull;
};
