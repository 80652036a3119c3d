/*
 * Cuts a text into brace-balanced pieces in one pass by counting depth.
 */
#include "util/json_util.h"

QStringList extractJsonStrings(const QString& text)
{
    QStringList pieces;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('{')) {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == QLatin1Char('}') && depth > 0) {
            // In "{a{b}}x{c}" the first "}" only lowers the depth from 2 to 1, so the pieces are
            // "{a{b}}" and "{c}".
            if (depth == 1)
                pieces << text.mid(start, i - start + 1);
            --depth;
        }
    }
    return pieces;
}
