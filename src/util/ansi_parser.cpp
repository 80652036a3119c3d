/*
 * Splits text into coloured spans with a scanner of three states: plain text, just after an
 * escape, and inside the parameters of a sequence. Text gathers in a buffer that `parse` turns
 * into a span before `handleCodes` changes the colours, so each span keeps the colours it was
 * written under. The colours and the span list belong to the parser and last between calls, while
 * the scanner's own state is local to one `parse` call. `plainText` runs a parser of its own and
 * keeps only the text.
 */
#include "util/ansi_parser.h"

#include <algorithm>

namespace {

constexpr QChar kEscape(27);
// Codes of 50 and above have no effect, so a longer run of digits can stop growing here; it
// also keeps an endless run of digits from overflowing.
constexpr int kCodeCap = 1000;

// `fromRgba` takes the opacity from the top byte: 0xFF is opaque and 0x00 fully transparent.
const QColor kBlack = QColor::fromRgba(0xFF000000);
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kYellow = QColor::fromRgba(0xFFFFEB3B);
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kBlue = QColor::fromRgba(0xFF2196F3);
const QColor kPurple = QColor::fromRgba(0xFF9C27B0);
const QColor kCyan = QColor::fromRgba(0xFF00BCD4);
const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kMagenta = QColor::fromRgba(0xFFFF00FF);
const QColor kTransparent = QColor::fromRgba(0x00000000);

enum class State { Text, AfterEscape, Parameters };

} // namespace

AnsiParser::AnsiParser(bool darkTheme, QColor defaultForeground, QColor defaultBackground)
    : m_darkTheme(darkTheme), m_defaultForeground(defaultForeground), m_defaultBackground(defaultBackground),
      m_foreground(defaultForeground), m_background(defaultBackground)
{}

void AnsiParser::parse(const QString& text)
{
    State state = State::Text;
    QString textBuffer;
    // The raw characters since the escape, kept so that a sequence that sets no colours can be put
    // back into the text unchanged.
    QString sequence;
    QList<int> codes;
    int value = 0;

    // Closes the current span. An empty buffer adds nothing, so two colour sequences in a row
    // leave no empty span between them.
    const auto flush = [&] {
        if (!textBuffer.isEmpty()) {
            m_spans.append(createSpan(textBuffer));
            textBuffer.clear();
        }
    };

    for (const QChar c : text) {
        switch (state) {
        case State::Text:
            if (c == kEscape) {
                sequence = c;
                codes.clear();
                value = 0;
                state = State::AfterEscape;
            } else {
                textBuffer += c;
            }
            break;
        case State::AfterEscape:
            sequence += c;
            if (c == QLatin1Char('[')) {
                state = State::Parameters;
            } else {
                // Without "[" this is no sequence the parser reads, so the escape and the
                // character after it go back into the text.
                textBuffer += sequence;
                state = State::Text;
            }
            break;
        case State::Parameters:
            sequence += c;
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                value = std::min(value * 10 + (c.unicode() - '0'), kCodeCap);
            } else if (c == QLatin1Char(';')) {
                codes.append(value);
                value = 0;
            } else {
                // Any character other than a digit or ";" ends the sequence. The text before it
                // must go out first, or it would take on the new colours.
                flush();
                if (c == QLatin1Char('m')) {
                    // The last number has no ";" after it, so it is added here. "ESC[1;31m" gives
                    // the codes 1 and 31, and "ESC[m" gives a single 0, which resets the colours.
                    codes.append(value);
                    handleCodes(codes);
                } else {
                    // "ESC[2K", for one, is kept as text and begins the next span.
                    textBuffer += sequence;
                }
                state = State::Text;
            }
            break;
        }
    }
    flush();
}

QString AnsiParser::plainText(const QString& text)
{
    const auto isControl = [](QChar c) { return c.category() == QChar::Other_Control; };
    // Text without control characters has no escape either, so it is returned as it is, without a
    // parser.
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    // The theme makes no difference here, since the colours of the spans are thrown away.
    AnsiParser parser(false);
    parser.parse(text);
    QString out;
    out.reserve(text.size());
    for (const TextSpan& span : std::as_const(parser.m_spans))
        for (const QChar c : span.text)
            if (!isControl(c) || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
                out += c;
    return out;
}

TextSpan AnsiParser::createSpan(const QString& text) const
{
    TextSpan span;
    span.text = text;
    span.foreground = m_foreground;
    span.background = m_background;
    return span;
}

void AnsiParser::addText(const QString& text, std::optional<QColor> colour)
{
    // The colour stays in force after this span, until a code or another call changes it.
    if (colour)
        m_foreground = *colour;
    m_spans.append(createSpan(text));
}

// The colour of codes 30 to 37 and 41 to 47, by their last digit (0 to 7). The colours that are hard
// to read on the one background are swapped for the other theme.
QColor AnsiParser::colourForCode(int offset) const
{
    switch (offset) {
    case 0:
        return kBlack;
    case 1:
        return kRed;
    case 2:
        return kGreen;
    case 3:
        return m_darkTheme ? kYellow : kOrange;
    case 4:
        return kBlue;
    case 5:
        return m_darkTheme ? kMagenta : kPurple;
    case 6:
        return kCyan;
    default:
        return m_darkTheme ? kWhite : kBlack;
    }
}

void AnsiParser::handleCodes(const QList<int>& codes)
{
    const QList<int> applied = codes.isEmpty() ? QList<int>{0} : codes;
    // Codes apply from left to right, so in "0;31" the reset comes first and the red foreground
    // stays, while "31;0" ends in the default colours.
    for (const int code : applied) {
        if (code == 0) {
            m_foreground = m_defaultForeground;
            m_background = m_defaultBackground;
        } else if (code >= 30 && code <= 37) {
            m_foreground = colourForCode(code - 30);
        } else if (code == 39) {
            m_foreground = m_defaultForeground;
        } else if (code == 40) {
            // Code 40 gives a transparent background instead of black, which is why it is kept out
            // of the range below.
            m_background = kTransparent;
        } else if (code >= 41 && code <= 47) {
            // 41 gives offset 1, the same red that 31 gives the foreground.
            m_background = colourForCode(code - 40);
        } else if (code == 49) {
            m_background = m_defaultBackground;
        }
        // Every other code (attributes, the extended-colour introducers 38 and 48, 50 and
        // above) changes nothing.
    }
}
