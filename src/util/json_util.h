#pragma once

#include <QString>
#include <QStringList>

// The top-level brace-delimited pieces of a text, in order: splits the concatenated JSON log
// lines of an engine command run. Braces inside string values count like any other; a "}"
// without its "{" is skipped.
QStringList extractJsonStrings(const QString& text);
