#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// A stretch of text with its own style, as shown by the rich-text dialog. A colour that is not
// set means "as the surrounding text".
struct TextSpan
{
    QString text;
    std::optional<QColor> foreground;
    std::optional<QColor> background;
    bool bold = false;
    bool operator==(const TextSpan&) const = default;
};

// The spans as one piece of HTML for a rich-text view: each span's text HTML-escaped in a
// <span> of its own style (spaces kept), line breaks as <br>. A span without a foreground takes
// `defaultText`; a span without a background, or with a fully transparent one, has none.
QString textSpansToHtml(const QList<TextSpan>& spans, QColor defaultText);
