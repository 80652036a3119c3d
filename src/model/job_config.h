#pragma once

#include "util/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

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

    // The key of `localRemotePathsAbsolute`, the last one of the record.
    static const QString kLocalRemotePathsAbsolute;
    // Whether the record in `configJson` has `localRemotePathsAbsolute` true; false for a record
    // without it, with another type there, or that cannot be read.
    static bool localRemotePathsAbsoluteIn(const QString& configJson);

    // The 28 keys in the order the record is written.
    static const QStringList& keys();
    // All 28 keys in order; blanks removed from the schedule texts.
    OrderedJsonObject toJson() const;
    // As the dialog loads a record: a missing key keeps its field's value above; a key of
    // another JSON type fails with `error` set.
    static std::optional<JobConfig> fromJson(const QJsonObject& json, QString* error = nullptr);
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
