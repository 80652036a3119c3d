/*
 * Builds HTML from styled spans, one element per non-empty span, with colours written as CSS and
 * the text escaped.
 */
#include "util/text_span.h"

namespace {

QString cssColour(const QColor& colour)
{
    if (colour.alpha() == 255)
        return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QString escapedWithBreaks(const QString& text)
{
    // Escaping comes first, or the added <br> tags would be escaped too. "\r\n" is then replaced
    // before "\n", which would otherwise leave a stray "\r".
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return escaped;
}

} // namespace

QString textSpansToHtml(const QList<TextSpan>& spans, QColor defaultText)
{
    QString html;
    for (const TextSpan& span : spans) {
        if (span.text.isEmpty())
            continue;
        QString style = QStringLiteral("white-space:pre-wrap;color:%1;")
                            .arg(cssColour(span.foreground.value_or(defaultText)));
        if (span.background && span.background->alpha() != 0)
            style += QStringLiteral("background-color:%1;").arg(cssColour(*span.background));
        if (span.bold)
            style += QStringLiteral("font-weight:bold;");
        // Both values go in with one arg call: chained calls would replace a "%2" that belongs to
        // the span's own text.
        html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, escapedWithBreaks(span.text));
    }
    return html;
}
