/*
 * Checks whether a text has one of the forms the engine accepts as a duration, without computing a
 * result for the caller. The text is tried as "off" or a clock duration, then as a number with an
 * optional one-letter suffix, and last as a point in time. Each reader walks the UTF-8 bytes with
 * an index and must use up the whole text, so leftovers make it fail. Overflow counts as a refusal
 * too, which is why some readers do the arithmetic and then drop the value.
 */
#include "util/engine_duration.h"

#include <QByteArray>
#include <QDate>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The size of the lowest signed 64-bit value. Totals are kept unsigned in nanoseconds and may
// reach this only with a minus sign.
constexpr std::uint64_t kTop = std::uint64_t(1) << 63;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Hours, minutes and seconds, read the way the engine's language reads them: an optional sign,
// then one or more numbers (with an optional fraction) each followed by its unit.
bool isClockDuration(const QByteArray& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Zero is the one number that needs no unit here; "-0" and "+0" pass as well.
    if (text.mid(i) == "0")
        return true;
    if (i == n)
        return false;
    std::uint64_t total = 0;
    while (i < n) {
        if (!(text[i] == '.' || isDigit(text[i])))
            return false;
        std::uint64_t whole = 0;
        const qsizetype wholeStart = i;
        for (; i < n && isDigit(text[i]); ++i) {
            // Tested before multiplying, so that the next step cannot wrap around in 64 bits.
            if (whole > kTop / 10)
                return false;
            whole = whole * 10 + std::uint64_t(text[i] - '0');
            if (whole > kTop)
                return false;
        }
        const bool pre = i != wholeStart;
        bool post = false;
        std::uint64_t fraction = 0;
        double scale = 1;
        if (i < n && text[i] == '.') {
            ++i;
            const qsizetype fractionStart = i;
            bool overflow = false;
            // Once the fraction is too long to hold, further digits are still consumed but no
            // longer counted: they cost precision and do not make the text invalid.
            for (; i < n && isDigit(text[i]); ++i) {
                if (overflow)
                    continue;
                if (fraction > (kTop - 1) / 10) {
                    overflow = true;
                    continue;
                }
                const std::uint64_t next = fraction * 10 + std::uint64_t(text[i] - '0');
                if (next > kTop) {
                    overflow = true;
                    continue;
                }
                fraction = next;
                // Grows with each digit kept, so ".25" ends as fraction 25 and scale 100.
                scale *= 10;
            }
            post = i != fractionStart;
        }
        // A lone "." has digits on neither side and is refused, while "1.h" and ".5h" pass.
        if (!pre && !post)
            return false;
        const qsizetype unitStart = i;
        // The unit runs up to the next digit or dot. In "1h30m" that gives "h", then "m"; in
        // "1h-30m" it gives "h-", which is refused, so a sign fits only at the front.
        while (i < n && !(text[i] == '.' || isDigit(text[i])))
            ++i;
        const QByteArray unitName = text.mid(unitStart, i - unitStart);
        std::uint64_t unit = 0;
        // Microseconds have three spellings: a plain "u", the micro sign and the Greek letter mu,
        // the last two as UTF-8 bytes.
        if (unitName == "ns")
            unit = 1;
        else if (unitName == "us" || unitName == "\xc2\xb5s" || unitName == "\xce\xbcs")
            unit = 1000;
        else if (unitName == "ms")
            unit = 1000 * 1000;
        else if (unitName == "s")
            unit = 1000 * 1000 * 1000;
        else if (unitName == "m")
            unit = 60ull * 1000 * 1000 * 1000;
        else if (unitName == "h")
            unit = 3600ull * 1000 * 1000 * 1000;
        else
            return false; // no unit, or one the engine does not know
        // Dividing the limit instead of multiplying the number finds the overflow before it
        // happens.
        if (whole > kTop / unit)
            return false;
        whole *= unit;
        if (fraction > 0) {
            // For "1.5h" the fraction 5 with scale 10 adds half of an hour's nanoseconds to the
            // whole hour.
            whole += std::uint64_t(double(fraction) * (double(unit) / scale));
            if (whole > kTop)
                return false;
        }
        total += whole;
        if (total > kTop)
            return false;
    }
    // The text is not empty here, since the loop is reached only with something after the sign.
    // Without a minus the limit is one lower, as in signed 64-bit numbers.
    return text[0] == '-' || total <= kTop - 1;
}

// Underscores may only stand between digits (a base prefix counts as one).
bool underscoresFit(QByteArray s)
{
    if (!s.isEmpty() && (s[0] == '-' || s[0] == '+'))
        s.remove(0, 1);
    // The kind of the last character: '^' for the start, '0' for a digit or base prefix, '_' for
    // an underscore, '!' for anything else. So "1_000" and "0x_1" fit, while "_1", "1__0" and
    // "1_.5" do not.
    char saw = '^';
    qsizetype i = 0;
    bool hex = false;
    if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
        i = 2;
        saw = '0';
        hex = lower(s[1]) == 'x';
    }
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (isDigit(c) || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
            saw = '0';
            continue;
        }
        if (c == '_') {
            if (saw != '0')
                return false;
            saw = '_';
            continue;
        }
        if (saw == '_')
            return false;
        saw = '!';
    }
    return saw != '_';
}

// A floating-point number as the engine's language writes one: decimal with an optional
// exponent, hexadecimal with a binary exponent, "inf", "infinity" or "nan". One too large to hold
// is refused.
bool isNumber(const QByteArray& text)
{
    const QByteArray folded = text.toLower();
    const QByteArray unsignedPart =
        (!folded.isEmpty() && (folded[0] == '+' || folded[0] == '-')) ? folded.mid(1) : folded;
    if (unsignedPart == "inf" || unsignedPart == "infinity")
        return true;
    // Compared with the sign still on, so "+nan" is refused although "+inf" is taken.
    if (folded == "nan")
        return true;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool hex = false;
    if (i + 1 < n && text[i] == '0' && lower(text[i + 1]) == 'x') {
        hex = true;
        i += 2;
    }
    bool sawDot = false, sawDigits = false, underscores = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '_') {
            underscores = true;
        } else if (c == '.') {
            // A second dot ends the digits; it is then left over and fails the check for the end
            // of the text.
            if (sawDot)
                break;
            sawDot = true;
        } else if (isDigit(c) || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
            sawDigits = true;
        } else {
            break;
        }
    }
    if (!sawDigits)
        return false;
    // In hexadecimal "e" is a digit, so the exponent is marked by "p" and is required: "0x1p4"
    // passes, "0x1" does not.
    if (i < n && lower(text[i]) == (hex ? 'p' : 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i >= n || !isDigit(text[i]))
            return false;
        for (; i < n && (isDigit(text[i]) || text[i] == '_'); ++i)
            underscores |= text[i] == '_';
    } else if (hex) {
        return false;
    }
    if (i != n || (underscores && !underscoresFit(text)))
        return false;
    // The form is already settled; strtod, which knows no underscores, serves only to find a
    // number that is too large, such as "1e400".
    QByteArray plain = text;
    plain.replace('_', QByteArray());
    const double value = std::strtod(plain.constData(), nullptr);
    return !std::isinf(value);
}

// Exactly `count` digits at `at`, read into `value`.
bool digits(const QByteArray& text, qsizetype& at, int count, int* value)
{
    if (at + count > text.size())
        return false;
    int v = 0;
    for (int k = 0; k < count; ++k) {
        const char c = text[at + k];
        if (!isDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    // The position and the value change only on success.
    at += count;
    *value = v;
    return true;
}

// Steps over one required character; on a mismatch or at the end of the text the position stays
// put.
bool expect(const QByteArray& text, qsizetype& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// The points in time the engine takes: a date, a date with a time of day (after a blank or a
// "T"), or that with a fraction of a second and a zone ("Z" or +hh:mm).
bool isPointInTime(const QByteArray& text)
{
    qsizetype at = 0;
    int year = 0, month = 0, day = 0;
    if (!digits(text, at, 4, &year) || !expect(text, at, '-') || !digits(text, at, 2, &month) ||
        !expect(text, at, '-') || !digits(text, at, 2, &day))
        return false;
    // The day is held against the real length of its month: 2024-02-29 passes, 2023-02-29 does
    // not.
    if (month < 1 || month > 12 || day < 1 || day > QDate(year, month, 1).daysInMonth())
        return false;
    if (at == text.size())
        return true;
    const bool withT = text[at] == 'T';
    if (!withT && text[at] != ' ')
        return false;
    ++at;
    // The hour may have one digit; minutes and seconds have two.
    int hour = 0, minute = 0, second = 0;
    // Two digits are taken when two are there, otherwise one, so both "09:05:00" and "9:05:00" are
    // read.
    if (at < text.size() && isDigit(text[at]) && at + 1 < text.size() && isDigit(text[at + 1])) {
        if (!digits(text, at, 2, &hour))
            return false;
    } else if (!digits(text, at, 1, &hour)) {
        return false;
    }
    if (!expect(text, at, ':') || !digits(text, at, 2, &minute) || !expect(text, at, ':') ||
        !digits(text, at, 2, &second))
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    // A separator without a digit behind it is not consumed, and the checks below then refuse it.
    if (at < text.size() && (text[at] == '.' || text[at] == ',') && at + 1 < text.size() &&
        isDigit(text[at + 1])) {
        ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
    }
    if (at == text.size())
        return true;
    if (!withT)
        return false; // a zone only follows the form with "T"
    if (text[at] == 'Z')
        return at + 1 == text.size();
    if (text[at] != '+' && text[at] != '-')
        return false;
    ++at;
    int zoneHours = 0, zoneMinutes = 0;
    if (!digits(text, at, 2, &zoneHours) || !expect(text, at, ':') || !digits(text, at, 2, &zoneMinutes))
        return false;
    // Both bounds are inclusive, so "+24:60" is still accepted.
    return at == text.size() && zoneHours <= 24 && zoneMinutes <= 60;
}

} // namespace

bool isEngineDuration(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8 == "off" || isClockDuration(utf8))
        return true;
    // The first suffix it ends with is the one taken; a number alone is in seconds.
    QByteArray number = utf8;
    // Case matters: "5M" loses its suffix here, while "5m" was already taken as a clock duration.
    // One letter at most is cut, so "1dd" leaves "1d", which is no number.
    for (const char suffix : {'d', 'w', 'M', 'y'}) {
        if (utf8.endsWith(suffix)) {
            number.chop(1);
            break;
        }
    }
    if (isNumber(number))
        return true;
    return isPointInTime(utf8);
}
