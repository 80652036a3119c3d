#pragma once

#include "util/text_span.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// Turns text with ANSI colour sequences (ESC "[" codes separated by ";" and "m") into coloured
// text spans, with the sequences removed. Colours that would be hard to read are swapped for a
// dark background when the parser is made for the dark theme.
//
// The current colours are state of the parser: they carry over from one span to the next and
// from one parse() call to the next until a code changes them. Only colours are taken from the
// codes; bold, underline and the other attributes are not shown.
class AnsiParser
{
public:
    explicit AnsiParser(bool darkTheme, QColor defaultForeground = QColor::fromRgba(0xFF000000),
                        QColor defaultBackground = QColor::fromRgba(0x00000000));

    // Appends the spans of `text`: each stretch between two colour changes is one span in the
    // colours in force before it. A sequence that `text` ends in the middle of is dropped.
    void parse(const QString& text);
    // A span of `text` in the current colours, not appended.
    TextSpan createSpan(const QString& text) const;
    // Makes `colour`, when given, the current foreground (for what follows too), then appends a
    // span of `text` in the current colours.
    void addText(const QString& text, std::optional<QColor> colour = std::nullopt);
    // Applies SGR codes in order; an empty list counts as a reset.
    void handleCodes(const QList<int>& codes);

    // `text` as the parser reads it, without colours: the colour sequences dropped, and any other
    // control character (the escape of a sequence it does not read, for one) too, except line
    // breaks and tabs.
    static QString plainText(const QString& text);

    const QList<TextSpan>& spans() const { return m_spans; }
    bool darkTheme() const { return m_darkTheme; }
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }

private:
    QColor colourForCode(int offset) const;

    bool m_darkTheme;
    QColor m_defaultForeground;
    QColor m_defaultBackground;
    QColor m_foreground;
    QColor m_background;
    QList<TextSpan> m_spans;
};
