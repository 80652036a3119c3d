#pragma once

#include <QString>
#include <optional>

class QSettings;

// Typed reads of one preference that tolerate a hand-edited store: no value when the key is
// missing or when what is stored is not of the expected kind (a word where a number belongs,
// a list where a text belongs). Callers put their default in its place.
std::optional<bool> readBoolPreference(const QSettings& prefs, const QString& key);
std::optional<qint64> readIntPreference(const QSettings& prefs, const QString& key);
// Same, and no value either when the number lies outside [min, max].
std::optional<qint64> readIntPreference(const QSettings& prefs, const QString& key, qint64 min, qint64 max);
std::optional<QString> readTextPreference(const QSettings& prefs, const QString& key);
