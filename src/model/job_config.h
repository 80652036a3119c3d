#pragma once

#include "util/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class AppLocalizations;

// The bounds the engine accepts for the four number fields, and for the size and depth filters.
struct NumberBounds
{
    int min;
    int max;
};
inline constexpr NumberBounds kTransfersBounds{1, 64};
inline constexpr NumberBounds kMultiThreadStreamsBounds{0, 8};
inline constexpr NumberBounds kCheckersBounds{1, 256};
inline constexpr NumberBounds kRetriesBounds{1, 100};
inline constexpr NumberBounds kMaxSizeBounds{0, 1 << 30};
inline constexpr NumberBounds kMaxDepthBounds{0, 1 << 16};

// Whether `text`, blanks around it allowed, is a whole number within `bounds`; sets `value`.
bool readBounded(const QString& text, NumberBounds bounds, int* value);

// A job's options as the sync-job dialog edits them: numbers as texts.
struct JobOptionTexts
{
    QString transfers, multiThreadStreams, numEqualityCheckers, retries;
    QString maxSize;
    bool maxSizeEnabled = false;
    QString maxAge;
    bool maxAgeEnabled = false;
    QString maxDepth;
    bool maxDepthEnabled = false;
};

// What the sync-job dialog refuses to store, in its words: the first number outside what the
// engine accepts (the size and depth filters' too, while they are on), or an age the engine
// cannot read while its filter is on. Empty when it takes them all. The dialog and the import
// both ask it, so that no stored job holds what the engine would refuse when it runs.
QString jobOptionsRefusal(const JobOptionTexts& options, const AppLocalizations& l10n);

// The option record of a stored job (`Job.configJson`): every option that is not a column of
// its own. The fields hold the values a new job starts with in the sync-job dialog.
struct JobConfig
{
    QString source;
    QString sourcePath;
    QString target;
    QString targetPath;
    int syncDirection = 0; // 0 one-way, otherwise two-way
    bool createEmptyDir = true;
    int transfers = 4;
    int multiThreadStreams = 4;
    int numEqualityCheckers = 8;
    bool resyncEnabled = false;
    bool checkSumEnabled = false;
    bool forceSync = false;
    int retries = 3;
    QString maxSize; // whole megabytes
    bool maxSizeEnabled = false;
    QString maxAge;
    bool maxAgeEnabled = false;
    QString maxDepth;
    bool maxDepthEnabled = false;
    QStringList excludeRules;        // the user's own patterns
    QStringList excludeRulesEnabled; // the ticked patterns: what the engine receives
    bool enableScheduling = false;
    QString minutes;
    QString hours;
    QString daysOfWeek;
    QString daysOfMonth;
    QString months;
    // The paths under remotes of type local are the disk's own ("loc" with "/Documents" is the
    // disk's /Documents). Records written before the paths meant that read them in the engine's
    // working folder and lack the key, which reads as false: such a job waits for the user to
    // save it again in the sync-job dialog, which writes true.
    bool localRemotePathsAbsolute = false;
    // For each name of `excludeRulesEnabled`, the title of the group it was ticked under, so
    // that a user's pattern named like a built-in one keeps a tick of its own. Records written
    // before lack the key (or hold a list of another length): their names tick every node of
    // that name, as they always did.
    QStringList excludeRulesEnabledGroups;

    // The key of `localRemotePathsAbsolute`.
    static const QString kLocalRemotePathsAbsolute;
    // Whether the record in `configJson` has `localRemotePathsAbsolute` true; false for a record
    // without it, with another type there, or that cannot be read.
    static bool localRemotePathsAbsoluteIn(const QString& configJson);

    // The 29 keys in the order the record is written.
    static const QStringList& keys();
    // All 29 keys in order; blanks removed from the schedule texts.
    OrderedJsonObject toJson() const;
    // As the dialog loads a record: a missing key keeps its field's value above; a key of
    // another JSON type fails with `error` set.
    static std::optional<JobConfig> fromJson(const QJsonObject& json, QString* error = nullptr);
    JobOptionTexts optionTexts() const;
    bool operator==(const JobConfig&) const = default;
};

// Reads single keys of a stored record, each reader with its own value for a missing key.
// A key of another JSON type than the record's table gives the reader's value and records
// the first such error.
class JobConfigReader
{
public:
    explicit JobConfigReader(QJsonObject json) : m_json(std::move(json)) {}
    // The record in `text`; no value when the text is not a JSON object.
    static std::optional<JobConfigReader> parse(const QString& text, QString* error = nullptr);

    bool has(const QString& key) const;
    int integer(const QString& key, int missing);
    bool boolean(const QString& key, bool missing);
    std::optional<QString> text(const QString& key); // no value when missing or null
    QStringList texts(const QString& key);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    const QJsonObject& json() const { return m_json; }

private:
    void typeError(const QString& key, const char* expected);
    QJsonObject m_json;
    QString m_error;
};
