/*
 * Checks an ANSI colour parser and the HTML writer that shows its result. Text with escape
 * sequences goes through parse, which cuts it into spans and keeps the current colours inside the
 * parser, so each later call starts from the colours the earlier one left. Most tests turn actual
 * and expected spans into text and compare that, so a failure prints readable lines. The last two
 * tests hand spans to textSpansToHtml and check both the exact markup and what a QTextDocument
 * makes of it.
 */
#include "util/ansi_parser.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// All values are 0xAARRGGBB. Black is also the parser's default text colour in both themes when
// the test gives no other.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kGreen = 0xFF4CAF50;
// Codes 33 and 43 give this yellow in the dark theme and kOrange in the light one.
constexpr QRgb kYellow = 0xFFFFEB3B;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kBlue = 0xFF2196F3;
constexpr QRgb kPurple = 0xFF9C27B0;
constexpr QRgb kCyan = 0xFF00BCD4;
constexpr QRgb kWhite = 0xFFFFFFFF;
// Codes 35 and 45 give this magenta in the dark theme and kPurple in the light one.
constexpr QRgb kMagenta = 0xFFFF00FF;
// The default background. It differs from kBlack only in its alpha, so it must be converted with
// QColor::fromRgba: the plain QColor constructor from a QRgb drops the alpha and would make it
// opaque black.
constexpr QRgb kTransparent = 0x00000000;

// A span as the tables write it. Both colours are plain values, so a parsed span with an unset
// colour can never match one.
struct Expected
{
    QString text;
    QRgb foreground;
    QRgb background;
};

// An unset colour prints as "none" and a transparent one as "#00000000", so the two stay distinct
// in a comparison.
QString colourText(const std::optional<QColor>& colour)
{
    return colour ? colour->name(QColor::HexArgb) : QStringLiteral("none");
}

// One line per span, so that a mismatch shows which span and which colour differs.
std::string describe(const QList<TextSpan>& spans)
{
    QString out;
    // The four texts go into one arg call, which fills all the places in a single pass. With
    // chained calls a "%2" inside the span's own text would be replaced as well.
    for (const TextSpan& span : spans)
        out += QStringLiteral("'%1' fg=%2 bg=%3%4\n")
                   .arg(span.text, colourText(span.foreground), colourText(span.background),
                        span.bold ? QStringLiteral(" bold") : QString());
    return out.toStdString();
}

// Converts to real spans and uses the overload above, so both sides of a comparison have the same
// format. Bold stays at its default here.
std::string describe(const QList<Expected>& spans)
{
    QList<TextSpan> converted;
    for (const Expected& e : spans)
        converted.append(TextSpan{e.text, QColor::fromRgba(e.foreground), QColor::fromRgba(e.background)});
    return describe(converted);
}

// Makes the tables readable: each "ESC" becomes the character 27. The replacement is blind, so no
// test text may contain these three capital letters for another purpose.
QString esc(const char* text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("ESC"), QString(QChar(27)));
}

struct ParseCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    // Selects the theme, which changes the colours of codes 33, 35 and 37 and of their background
    // forms.
    bool dark;
    const char* input; // "ESC" stands for the escape character
    QList<Expected> spans;
};

// Expected texts do not pass through esc on their own, so a row that keeps an escape character
// calls it itself. In "ESC[31mabESC[2Kcd" the K sequence cuts the span but stays as text, which
// gives two red spans. In "ESCESC[31mx" the second escape is used up as the character after the
// first, so "[31m" is ordinary text. An empty parameter counts as 0: "31;" sets red and then
// resets. The parts of "38;2;255;0;0" are read as separate codes, and its zeros reset both
// colours.
const ParseCase kParseCases[] = {
    {"PlainTextIsOneBlackSpan", false, "just text, é 😀", {{"just text, é 😀", kBlack, kTransparent}}},
    {"EmptyTextGivesNoSpan", false, "", {}},
    {"ColourThenReset",
     false,
     "ESC[31mred ESC[0mplain",
     {{"red ", kRed, kTransparent}, {"plain", kBlack, kTransparent}}},
    {"BoldIsIgnoredLight", false, "ESC[1;33mwarn", {{"warn", kOrange, kTransparent}}},
    {"BoldIsIgnoredDark", true, "ESC[1;33mwarn", {{"warn", kYellow, kTransparent}}},
    {"WhiteOnBlueDark", true, "ESC[37;44mx", {{"x", kWhite, kBlue}}},
    {"WhiteOnBlueLightIsBlack", false, "ESC[37;44mx", {{"x", kBlack, kBlue}}},
    {"EscapeWithoutBracketStaysText", false, "aESCbc", {{esc("aESCbc"), kBlack, kTransparent}}},
    {"EscapeEatsAFollowingEscape", false, "ESCESC[31mx", {{esc("ESCESC[31mx"), kBlack, kTransparent}}},
    {"OtherFinalLetterKeepsColoursAndText",
     false,
     "ESC[31mabESC[2Kcd",
     {{"ab", kRed, kTransparent}, {esc("ESC[2Kcd"), kRed, kTransparent}}},
    {"TrueColourFormResetsOnItsZero", false, "ESC[41;32mESC[38;2;255;0;0mx", {{"x", kBlack, kTransparent}}},
    {"PaletteFormChangesNothing", false, "ESC[32mESC[38;5;196mx", {{"x", kGreen, kTransparent}}},
    {"EmptyParametersReset", false, "ESC[31;42maESC[mb", {{"a", kRed, kGreen}, {"b", kBlack, kTransparent}}},
    {"TrailingSemicolonResets", false, "ESC[31;mx", {{"x", kBlack, kTransparent}}},
    {"TrailingSemicolonResetsDark",
     true,
     "ESC[33;44maESC[31;mX",
     {{"a", kYellow, kBlue}, {"X", kBlack, kTransparent}}},
    {"UnknownCodesChangeNothing", false, "ESC[31;42mESC[4;22;38;48;58;90;107mx", {{"x", kRed, kGreen}}},
    {"PurpleLightMagentaDark", false, "ESC[35;45mx", {{"x", kPurple, kPurple}}},
    {"MagentaDark", true, "ESC[35;43mx", {{"x", kMagenta, kYellow}}},
    {"OrangeBackgroundLight", false, "ESC[43;36mx", {{"x", kCyan, kOrange}}},
    {"BlackBackgroundAndWhiteDark", true, "ESC[47;30mx", {{"x", kBlack, kWhite}}},
    {"BlackBackgroundLight", false, "ESC[47mx", {{"x", kBlack, kBlack}}},
    {"LaterCodeWins", false, "ESC[31;32;45;40mx", {{"x", kGreen, kTransparent}}},
    {"LeadingZerosAreRead", false, "ESC[00031mx", {{"x", kRed, kTransparent}}},
    {"EndsInsideParameters", false, "abcESC[3", {{"abc", kBlack, kTransparent}}},
    {"EndsRightAfterEscape", false, "abcESC", {{"abc", kBlack, kTransparent}}},
    {"BackToBackSequencesMakeNoEmptySpan", false, "ESC[31mESC[32mxESC[0m", {{"x", kGreen, kTransparent}}},
    {"HugeCodeChangesNothing", false, "ESC[31mESC[99999999999999999999999999mx", {{"x", kRed, kTransparent}}},
    {"TextAcrossSeveralSequences",
     true,
     "aESC[32mb\nESC[44mcESC[39mdESC[49me",
     {{"a", kBlack, kTransparent},
      {"b\n", kGreen, kTransparent},
      {"c", kGreen, kBlue},
      {"d", kBlack, kBlue},
      {"e", kBlack, kTransparent}}},
};

class AnsiParserParse : public ::testing::TestWithParam<ParseCase>
{
};

// Every row gets a new parser, so no colours leak from one case into the next.
TEST_P(AnsiParserParse, GivesTheSpans)
{
    const ParseCase& c = GetParam();
    AnsiParser parser(c.dark);
    parser.parse(esc(c.input));
    EXPECT_EQ(describe(parser.spans()), describe(c.spans));
}

// ValuesIn reads the table during static initialisation. That works because the table stands
// earlier in the same source file and is therefore built first.
INSTANTIATE_TEST_SUITE_P(Cases, AnsiParserParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Feeds codes directly to handleCodes, without any text. One parser serves all the steps of a row,
// so each step also shows that the other colour was left alone.
TEST(AnsiParser, ColourTableForBothThemes)
{
    struct Row
    {
        // Added to 30 for the text colour and to 40 for the background: offset 3 checks codes 33
        // and 43.
        int offset;
        QRgb light;
        QRgb dark;
    };
    const Row rows[] = {{0, kBlack, kBlack},   {1, kRed, kRed},    {2, kGreen, kGreen},
                        {3, kOrange, kYellow}, {4, kBlue, kBlue},  {5, kPurple, kMagenta},
                        {6, kCyan, kCyan},     {7, kBlack, kWhite}};
    for (const bool dark : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << "offset " << row.offset << (dark ? " dark" : " light"));
            const QColor expected = QColor::fromRgba(dark ? row.dark : row.light);
            AnsiParser parser(dark);
            parser.handleCodes({30 + row.offset});
            EXPECT_EQ(parser.foreground(), expected);
            EXPECT_EQ(parser.background(), QColor::fromRgba(kTransparent));
            parser.handleCodes({40 + row.offset});
            // Code 40 clears the background instead of painting it black.
            EXPECT_EQ(parser.background(), row.offset == 0 ? QColor::fromRgba(kTransparent) : expected);
            EXPECT_EQ(parser.foreground(), expected);
            // 39 and 49 each reset one colour only. The text returns to black even in the dark
            // theme, where code 37 is white.
            parser.handleCodes({39});
            EXPECT_EQ(parser.foreground(), QColor::fromRgba(kBlack));
            parser.handleCodes({49});
            EXPECT_EQ(parser.background(), QColor::fromRgba(kTransparent));
        }
    }
}

TEST(AnsiParser, CodesWithoutEffectChangeNothing)
{
    AnsiParser parser(true);
    // Starts from red on blue, because with the default colours an unwanted reset would go
    // unnoticed.
    parser.handleCodes({31, 44});
    // Among these are bold, underline, reverse video, the openers of the extended colour forms and
    // the bright colours.
    for (const int code : {1, 4, 7, 22, 29, 38, 48, 50, 90, 97, 107, 1000}) {
        parser.handleCodes({code});
        EXPECT_EQ(parser.foreground(), QColor::fromRgba(kRed)) << code;
        EXPECT_EQ(parser.background(), QColor::fromRgba(kBlue)) << code;
    }
    // An empty list acts like code 0 and resets both colours, as "ESC[m" does in a text.
    parser.handleCodes({});
    EXPECT_EQ(parser.foreground(), QColor::fromRgba(kBlack));
    EXPECT_EQ(parser.background(), QColor::fromRgba(kTransparent));
}

TEST(AnsiParser, ColoursCarryAcrossCallsAndSpansAccumulate)
{
    AnsiParser parser(false);
    // The sequence ends the text and so makes no span of its own, but its blue on cyan must colour
    // the next call's "two".
    parser.parse(esc("oneESC[34;46m"));
    parser.parse(QStringLiteral("two"));
    // A colour given to addText becomes the parser's current one: "four" and "five" are red as
    // well, while the cyan background stays.
    parser.addText(QStringLiteral("three"), QColor::fromRgba(kRed));
    parser.parse(QStringLiteral("four"));
    parser.addText(QStringLiteral("five"));
    EXPECT_EQ(describe(parser.spans()), describe(QList<Expected>{{"one", kBlack, kTransparent},
                                                                 {"two", kBlue, kCyan},
                                                                 {"three", kRed, kCyan},
                                                                 {"four", kRed, kCyan},
                                                                 {"five", kRed, kCyan}}));

    // createSpan uses the current colours but does not add the span to the list, so the count
    // stays at five.
    const TextSpan made = parser.createSpan(QStringLiteral("loose"));
    EXPECT_EQ(made, (TextSpan{"loose", QColor::fromRgba(kRed), QColor::fromRgba(kCyan)}));
    EXPECT_EQ(parser.spans().size(), 5);
}

TEST(AnsiParser, ResetsReturnToTheGivenDefaults)
{
    // Neither default is in the colour table, so a reset to the built-in black or transparent
    // would be noticed.
    const QColor text = QColor::fromRgba(0xFFEEEEEE);
    const QColor paper = QColor::fromRgba(0xFF202020);
    AnsiParser parser(true, text, paper);
    // 39 restores only the text colour, so "c" keeps the white background; 0 restores both for
    // "d".
    parser.parse(esc("aESC[30;47mbESC[39mcESC[0md"));
    EXPECT_EQ(describe(parser.spans()), describe(QList<Expected>{{"a", text.rgba(), paper.rgba()},
                                                                 {"b", kBlack, kWhite},
                                                                 {"c", text.rgba(), kWhite},
                                                                 {"d", text.rgba(), paper.rgba()}}));
}

TEST(TextSpansToHtml, EscapesTextAndWritesEachStyle)
{
    // Covers an unset colour, both kinds of line break, a span with no text and a half transparent
    // colour with bold.
    const QList<TextSpan> spans{
        {"<b>Tom & \"Jerry\"</b>", std::nullopt, std::nullopt},
        {"a\nb\r\nc", QColor::fromRgba(kRed), QColor::fromRgba(kTransparent)},
        {"", QColor::fromRgba(kRed), std::nullopt},
        {"  x", QColor::fromRgba(0x80102030), QColor::fromRgba(kBlue), true},
    };
    // The unset text colour falls back to the second argument. A transparent background is left
    // out, the empty span writes nothing, and "\n" and "\r\n" each give one <br>. An opaque colour
    // is written as hex, while 0x80102030 becomes rgba(16,32,48,128), with its alpha on a scale up
    // to 255.
    EXPECT_EQ(textSpansToHtml(spans, QColor::fromRgba(0xFF123456)),
              QStringLiteral("<span style=\"white-space:pre-wrap;color:#123456;\">"
                             "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</span>"
                             "<span style=\"white-space:pre-wrap;color:#f44336;\">a<br>b<br>c</span>"
                             "<span style=\"white-space:pre-wrap;color:rgba(16,32,48,128);"
                             "background-color:#2196f3;font-weight:bold;\">  x</span>"));
    EXPECT_EQ(textSpansToHtml({}, Qt::black), QString());
}

TEST(TextSpansToHtml, RichTextViewShowsTheParsedColours)
{
    AnsiParser parser(true);
    // "<plain>" would vanish as an unknown tag if it were not escaped, and the two spaces before
    // "red" would collapse without pre-wrap.
    parser.parse(esc("<plain>ESC[31;44m  red\non blueESC[0m"));
    QList<TextSpan> spans = parser.spans();
    spans.append(TextSpan{"own", std::nullopt, std::nullopt});

    QTextDocument document;
    document.setHtml(textSpansToHtml(spans, QColor::fromRgba(0xFF123456)));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("<plain>  red\non blueown"));

    // One run of equally formatted text, as the document holds it after reading the HTML.
    struct Seen
    {
        QString text;
        QRgb foreground;
        // Asked separately, because an unset background brush still returns a colour.
        bool hasBackground;
        QRgb background;
    };
    QList<Seen> seen;
    // A document consists of blocks, and a block of fragments that share one character format, so
    // the walk needs both levels.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            seen.append({it.fragment().text(), format.foreground().color().rgba(),
                         format.hasProperty(QTextFormat::BackgroundBrush),
                         format.background().color().rgba()});
        }
    }
    // The line break stays inside the red span as a line separator.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].text, QStringLiteral("<plain>"));
    EXPECT_EQ(seen[0].foreground, kBlack);
    EXPECT_FALSE(seen[0].hasBackground);
    // Qt stores <br> as a line separator within the block; toPlainText above turns it back into
    // "\n".
    EXPECT_EQ(seen[1].text,
              QStringLiteral("  red") + QChar(QChar::LineSeparator) + QStringLiteral("on blue"));
    EXPECT_EQ(seen[1].foreground, kRed);
    EXPECT_TRUE(seen[1].hasBackground);
    EXPECT_EQ(seen[1].background, kBlue);
    EXPECT_EQ(seen[2].text, QStringLiteral("own"));
    EXPECT_EQ(seen[2].foreground, 0xFF123456);
    EXPECT_FALSE(seen[2].hasBackground);
}

} // namespace
