#pragma once

#include "model/mount_options.h"
#include "util/ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct WindowsDrive;

// One mount as the mount dialog asks the engine for it.
struct MountRequest
{
    QString fs;         // what is mounted: "remote:path" or a local path
    QString mountPoint; // a drive letter ("Z:") or a folder
    QString mountType;  // empty when the engine reported no mount types
    OrderedJsonObject mountOpt;
    OrderedJsonObject vfsOpt;

    // A mount on a folder (every mount but one on a drive letter): the folder is checked
    // before mounting, so that nothing the user keeps there is hidden by accident.
    bool onFolder = false;
    QString folderRoot;         // "/" or a drive root ("D:/") on the engine's host
    QString folderPath;         // the mount folder below the root, without a leading "/"
    bool createFolder = false;  // made before the mount (hosts other than Windows)
    bool allowNonEmpty = false; // the user allows mounting over what the folder holds
};

// The number fields of the mount options, for naming the one that holds no whole number.
enum class MountNumberField { cacheMaxSize, cacheMaxAge, dirCacheTime, dirPerms, filePerms };

namespace mountform {

// "Auto:" followed by "A:" to "Z:".
QStringList allDriveLetters();
// `letters` without the first entry of each drive's letter ("D:").
QStringList withoutUsedLetters(QStringList letters, const QList<WindowsDrive>& drives);
// The letter that "Auto:" stands for: the last of `letters`; no value when only "Auto:" (or
// nothing) is left.
std::optional<QString> autoDriveLetter(const QStringList& letters);

// One folder name: not empty, no "/" or "\", not "." or "..".
bool isValidMountFolderName(const QString& name);

// Path parts joined with "/": an empty part adds nothing, a part that begins with "/" starts
// the path afresh.
QString joinPathParts(const QString& first, const QString& second);
// A drive root ("D:/"), a folder below it ("/Data" or "Data", may be empty) and a folder name
// joined into one path: "D:/Data/mnt", or "D:/mnt" without a folder.
QString joinDrivePath(const QString& driveRoot, const QString& folder, const QString& name);

// A decimal whole number, a leading "-" allowed; no value for anything else.
std::optional<qint64> parseWholeNumber(const QString& text);

// The size hint of the cache size field: empty for an empty text; a text that is no whole
// number counts as 0; megabytes with 2 decimals, from 1,024 MB on gigabytes ("1.00 GB").
QString formatBytesToMegabytes(const QString& text);
// The minutes of a nanosecond text, with 2 decimals; empty for an empty text.
QString formatNanosecondsToMinutes(const QString& text);

// A nanosecond count as the user reads it: whole hours, minutes and seconds ("1h30m", "5m",
// "1m30s", "0s"), milliseconds below a second ("500ms"), the bare count when it has a finer
// part.
QString formatDuration(qint64 nanoseconds);
// A duration typed by the user, in nanoseconds: a whole number is nanoseconds, as the engine
// counts; otherwise numbers with units ("1h30m", "1.5h", "90s", "500ms"; units d, h, m, s,
// ms, us, ns), a leading "-" allowed. No value for anything else.
std::optional<qint64> parseDuration(const QString& text);

// The user who runs the program: the first set of LOGNAME, USER, LNAME, USERNAME, else
// "Unknown".
QString currentUsername();

// The "mountOpt" and "vfsOpt" objects of a mount request, built from the texts and choices of
// the dialog's options. A host other than Windows also gets "AllowNonEmpty" and the two
// permissions. No value when a number field holds no whole number; `badField` names it.
std::optional<std::pair<OrderedJsonObject, OrderedJsonObject>> buildMountOptions(const MountOptions& options,
                                                                                 bool windowsHost,
                                                                                 bool allowNonEmpty,
                                                                                 MountNumberField* badField);

} // namespace mountform
