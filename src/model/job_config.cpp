/*
 * Stores a sync job's options as JSON, reads them back and checks them before use. `fromJson`
 * reads every key through a JobConfigReader, which notes the first value of a wrong type and
 * carries on with a default, so one test of `ok` at the end decides about the whole record. Types
 * and ranges are separate matters: reading accepts any whole number that fits an int, and
 * `jobOptionsRefusal` applies the bounds. That check works on texts, and `optionTexts` brings a
 * stored job into the same form.
 */
#include "model/job_config.h"

#include "l10n/app_localizations.h"
#include "util/engine_duration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace {

// Used for the schedule fields on writing, so "1, 15, 30" is stored as "1,15,30". It works on its
// own copy, and the job's field keeps its blanks.
QString withoutBlanks(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

OrderedJsonArray array(const QStringList& texts)
{
    OrderedJsonArray a;
    for (const QString& t : texts)
        a.append(t);
    return a;
}

} // namespace

const QString JobConfig::kLocalRemotePathsAbsolute = QStringLiteral("localRemotePathsAbsolute");

// Looks at this one key only, so wrong types elsewhere in the record don't matter. A text that
// does not parse answers false. `boolean` must run before `ok`, because a type error is noted only
// when the key is read.
bool JobConfig::localRemotePathsAbsoluteIn(const QString& configJson)
{
    std::optional<JobConfigReader> reader = JobConfigReader::parse(configJson);
    return reader && reader->boolean(kLocalRemotePathsAbsolute, false) && reader->ok();
}

const QStringList& JobConfig::keys()
{
    // The same names in the same order as `toJson` writes them. A new option has to be added here,
    // in `toJson` and in `fromJson`, or it will be missing from one of them.
    static const QStringList list{"source",
                                  "sourcePath",
                                  "target",
                                  "targetPath",
                                  "syncDirection",
                                  "createEmptyDir",
                                  "transfers",
                                  "multiThreadStreams",
                                  "numEqualityCheckers",
                                  "resyncEnabled",
                                  "checkSumEnabled",
                                  "forceSync",
                                  "retries",
                                  "maxSize",
                                  "maxSizeEnabled",
                                  "maxAge",
                                  "maxAgeEnabled",
                                  "maxDepth",
                                  "maxDepthEnabled",
                                  "excludeRules",
                                  "excludeRulesEnabled",
                                  "enableScheduling",
                                  "minutes",
                                  "hours",
                                  "daysOfWeek",
                                  "daysOfMonth",
                                  "months",
                                  "localRemotePathsAbsolute",
                                  "excludeRulesEnabledGroups"};
    return list;
}

OrderedJsonObject JobConfig::toJson() const
{
    OrderedJsonObject o;
    // Every key is written, also for limits that are switched off, so their values survive until
    // they are switched on again.
    o.insert(QStringLiteral("source"), source)
        .insert(QStringLiteral("sourcePath"), sourcePath)
        .insert(QStringLiteral("target"), target)
        .insert(QStringLiteral("targetPath"), targetPath)
        .insert(QStringLiteral("syncDirection"), syncDirection)
        .insert(QStringLiteral("createEmptyDir"), createEmptyDir)
        .insert(QStringLiteral("transfers"), transfers)
        .insert(QStringLiteral("multiThreadStreams"), multiThreadStreams)
        .insert(QStringLiteral("numEqualityCheckers"), numEqualityCheckers)
        .insert(QStringLiteral("resyncEnabled"), resyncEnabled)
        .insert(QStringLiteral("checkSumEnabled"), checkSumEnabled)
        .insert(QStringLiteral("forceSync"), forceSync)
        .insert(QStringLiteral("retries"), retries)
        .insert(QStringLiteral("maxSize"), maxSize)
        .insert(QStringLiteral("maxSizeEnabled"), maxSizeEnabled)
        .insert(QStringLiteral("maxAge"), maxAge)
        .insert(QStringLiteral("maxAgeEnabled"), maxAgeEnabled)
        .insert(QStringLiteral("maxDepth"), maxDepth)
        .insert(QStringLiteral("maxDepthEnabled"), maxDepthEnabled)
        .insert(QStringLiteral("excludeRules"), array(excludeRules))
        .insert(QStringLiteral("excludeRulesEnabled"), array(excludeRulesEnabled))
        .insert(QStringLiteral("enableScheduling"), enableScheduling)
        .insert(QStringLiteral("minutes"), withoutBlanks(minutes))
        .insert(QStringLiteral("hours"), withoutBlanks(hours))
        .insert(QStringLiteral("daysOfWeek"), withoutBlanks(daysOfWeek))
        .insert(QStringLiteral("daysOfMonth"), withoutBlanks(daysOfMonth))
        .insert(QStringLiteral("months"), withoutBlanks(months))
        .insert(kLocalRemotePathsAbsolute, localRemotePathsAbsolute)
        .insert(QStringLiteral("excludeRulesEnabledGroups"), array(excludeRulesEnabledGroups));
    return o;
}

std::optional<JobConfig> JobConfig::fromJson(const QJsonObject& json, QString* error)
{
    JobConfigReader r(json);
    // Starts with the defaults of a new job; each read below passes the current value as the one
    // to keep when its key is missing.
    JobConfig c;
    // A missing, null or mistyped text leaves the field at its default; the mistyped one also
    // makes the record fail at the end.
    auto text = [&](const char* key, QString& field) {
        if (const std::optional<QString> value = r.text(QLatin1String(key)))
            field = *value;
    };
    text("source", c.source);
    text("sourcePath", c.sourcePath);
    text("target", c.target);
    text("targetPath", c.targetPath);
    c.syncDirection = r.integer(QStringLiteral("syncDirection"), c.syncDirection);
    c.createEmptyDir = r.boolean(QStringLiteral("createEmptyDir"), c.createEmptyDir);
    c.transfers = r.integer(QStringLiteral("transfers"), c.transfers);
    c.multiThreadStreams = r.integer(QStringLiteral("multiThreadStreams"), c.multiThreadStreams);
    c.numEqualityCheckers = r.integer(QStringLiteral("numEqualityCheckers"), c.numEqualityCheckers);
    c.resyncEnabled = r.boolean(QStringLiteral("resyncEnabled"), c.resyncEnabled);
    c.checkSumEnabled = r.boolean(QStringLiteral("checkSumEnabled"), c.checkSumEnabled);
    c.forceSync = r.boolean(QStringLiteral("forceSync"), c.forceSync);
    c.retries = r.integer(QStringLiteral("retries"), c.retries);
    text("maxSize", c.maxSize);
    c.maxSizeEnabled = r.boolean(QStringLiteral("maxSizeEnabled"), c.maxSizeEnabled);
    text("maxAge", c.maxAge);
    c.maxAgeEnabled = r.boolean(QStringLiteral("maxAgeEnabled"), c.maxAgeEnabled);
    text("maxDepth", c.maxDepth);
    c.maxDepthEnabled = r.boolean(QStringLiteral("maxDepthEnabled"), c.maxDepthEnabled);
    // `texts` returns an empty list for a missing key, so without this test an older record would
    // overwrite the default list with an empty one. A list that is present but empty does replace
    // it.
    if (r.has(QStringLiteral("excludeRules")))
        c.excludeRules = r.texts(QStringLiteral("excludeRules"));
    if (r.has(QStringLiteral("excludeRulesEnabled")))
        c.excludeRulesEnabled = r.texts(QStringLiteral("excludeRulesEnabled"));
    c.enableScheduling = r.boolean(QStringLiteral("enableScheduling"), c.enableScheduling);
    text("minutes", c.minutes);
    text("hours", c.hours);
    text("daysOfWeek", c.daysOfWeek);
    text("daysOfMonth", c.daysOfMonth);
    text("months", c.months);
    c.localRemotePathsAbsolute = r.boolean(kLocalRemotePathsAbsolute, c.localRemotePathsAbsolute);
    if (r.has(QStringLiteral("excludeRulesEnabledGroups")))
        c.excludeRulesEnabledGroups = r.texts(QStringLiteral("excludeRulesEnabledGroups"));
    // Tested once, after all reads. `c` may hold defaults in place of bad values by now, so it
    // must not be returned on an error.
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return c;
}

std::optional<JobConfigReader> JobConfigReader::parse(const QString& text, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Valid JSON can still be an array, which parses without an error; it gets a message of its
    // own, since the parser has none to give.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                         ? parseError.errorString()
                         : QStringLiteral("the record is not an object");
        return std::nullopt;
    }
    return JobConfigReader(doc.object());
}

bool JobConfigReader::has(const QString& key) const
{
    // Null counts as missing, as in all the readers below.
    const QJsonValue v = m_json.value(key);
    return !v.isUndefined() && !v.isNull();
}

void JobConfigReader::typeError(const QString& key, const char* expected)
{
    // Only the first error is kept, so the message names the earliest bad key in reading order,
    // for example: TypeError: "retries" is not a whole number.
    if (m_error.isEmpty())
        m_error = QStringLiteral("TypeError: \"%1\" is not %2").arg(key, QLatin1String(expected));
}

// Returns `missing` both for an absent key and for a bad value; only the noted error tells the two
// apart.
int JobConfigReader::integer(const QString& key, int missing)
{
    const QJsonValue v = m_json.value(key);
    if (v.isUndefined() || v.isNull())
        return missing;
    const double d = v.toDouble();
    // JSON numbers arrive as doubles: 4 and 4.0 pass, 4.5 fails the comparison with its floor. The
    // size limit keeps the cast below in range, since converting a double that does not fit an int
    // is undefined in C++. It is the same on both sides, so -2147483648 is refused as well.
    if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 2147483647.0) {
        typeError(key, "a whole number");
        return missing;
    }
    return static_cast<int>(d);
}

bool JobConfigReader::boolean(const QString& key, bool missing)
{
    const QJsonValue v = m_json.value(key);
    if (v.isUndefined() || v.isNull())
        return missing;
    // No conversion is tried: the number 1 and the text "true" are both errors.
    if (!v.isBool()) {
        typeError(key, "a boolean");
        return missing;
    }
    return v.toBool();
}

// An empty text is a value and is returned as such; no value means missing, null or mistyped.
std::optional<QString> JobConfigReader::text(const QString& key)
{
    const QJsonValue v = m_json.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        typeError(key, "a text");
        return std::nullopt;
    }
    return v.toString();
}

QStringList JobConfigReader::texts(const QString& key)
{
    const QJsonValue v = m_json.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray()) {
        typeError(key, "a list of texts");
        return {};
    }
    QStringList list;
    for (const QJsonValue& item : v.toArray()) {
        // One item of a wrong type rejects the whole list, so no shortened list of rules is taken
        // for a complete one.
        if (!item.isString()) {
            typeError(key, "a list of texts");
            return {};
        }
        list << item.toString();
    }
    return list;
}

// Both bounds are allowed values. With bounds 1 and 64, " 8 " gives 8, while "65", "8.5" and an
// empty text are refused. `value` is written only on success and must not be null.
bool readBounded(const QString& text, NumberBounds bounds, int* value)
{
    bool ok = false;
    // `toInt` also reports failure for a number too large for an int, so an overflow cannot slip
    // into the range as a wrapped value.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < bounds.min || v > bounds.max)
        return false;
    *value = v;
    return true;
}

// Returns the message for the first option that fails, in the order tested, or an empty text when
// all pass; callers must take empty as accepted.
QString jobOptionsRefusal(const JobOptionTexts& o, const AppLocalizations& l10n)
{
    const auto outOfRange = [&](const QString& title, NumberBounds b) {
        // `arg` applies to the last literal only, so a percent sign in a translated title is left
        // alone. Bounds of 1 and 64 end the message with " 1 ~ 64".
        return l10n.valueOutOfRange() + QStringLiteral("\n") + title +
               QStringLiteral(" %1 ~ %2").arg(b.min).arg(b.max);
    };
    // Only the verdict matters here, but `readBounded` needs somewhere to put the number.
    int ignored = 0;
    if (!readBounded(o.transfers, kTransfersBounds, &ignored))
        return outOfRange(l10n.advancedSettings1Title(), kTransfersBounds);
    if (!readBounded(o.multiThreadStreams, kMultiThreadStreamsBounds, &ignored))
        return outOfRange(l10n.advancedSettings2Title(), kMultiThreadStreamsBounds);
    if (!readBounded(o.numEqualityCheckers, kCheckersBounds, &ignored))
        return outOfRange(l10n.advancedSettings3Title(), kCheckersBounds);
    if (!readBounded(o.retries, kRetriesBounds, &ignored))
        return outOfRange(l10n.advancedSettings4Title(), kRetriesBounds);
    // From here on a limit is checked only when it is switched on, so a leftover or empty text in
    // a disabled field does not block the job.
    if (o.maxSizeEnabled && !readBounded(o.maxSize, kMaxSizeBounds, &ignored))
        return outOfRange(l10n.dontSyncFilesOver() + QStringLiteral(" MB"), kMaxSizeBounds);
    if (o.maxDepthEnabled && !readBounded(o.maxDepth, kMaxDepthBounds, &ignored))
        return outOfRange(l10n.dontSyncFolderOverThisDepth(), kMaxDepthBounds);
    // An age the engine cannot read would only fail when the job runs.
    if (o.maxAgeEnabled && !isEngineDuration(o.maxAge))
        return l10n.invalidMaxAge(o.maxAge);
    return {};
}

JobOptionTexts JobConfig::optionTexts() const
{
    // Numbers become plain decimal text, which `readBounded` parses back to the same value, so a
    // stored job meets the same bounds as typed input. The size, age and depth limits are texts
    // already and pass unchanged, along with their switches.
    JobOptionTexts o;
    o.transfers = QString::number(transfers);
    o.multiThreadStreams = QString::number(multiThreadStreams);
    o.numEqualityCheckers = QString::number(numEqualityCheckers);
    o.retries = QString::number(retries);
    o.maxSize = maxSize;
    o.maxSizeEnabled = maxSizeEnabled;
    o.maxAge = maxAge;
    o.maxAgeEnabled = maxAgeEnabled;
    o.maxDepth = maxDepth;
    o.maxDepthEnabled = maxDepthEnabled;
    return o;
}
