#pragma once

#include "l10n/app_localizations.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Whether this tree was built with the data file of the locale. The Japanese, Korean and
// Chinese files come from their own branch; until they are merged their tests skip.
inline bool catalogueBuilt(const QString& localeName)
{
    return builtAppLocalizations().contains(localeName);
}

#define SKIP_UNLESS_CATALOGUES_BUILT(...)                                                                    \
    for (const QString& locale_ : QStringList{__VA_ARGS__}) {                                                \
        if (!catalogueBuilt(locale_))                                                                        \
            GTEST_SKIP() << "src/l10n/app_" << locale_.toStdString() << ".json is not in this tree";         \
    }
