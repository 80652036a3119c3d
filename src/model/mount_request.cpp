/*
 * Turns what a user types or picks for a mount into the values of a mount request, and formats
 * numbers back into readable text. The drive helpers work in sequence: the full letter list is
 * reduced by the drives in use, and the last letter left is what "Auto:" resolves to.
 * parseWholeNumber is the shared strict reader under the size and minute hints, parseDuration and
 * buildMountOptions. The hints turn an unreadable number into 0, while buildMountOptions refuses
 * it. The functions keep no state between calls; failure is an empty optional.
 */
#include "model/mount_request.h"

#include "util/windows_drive.h"

#include <QLocale>
#include <QRegularExpression>
#include <limits>

namespace mountform {

// "Auto:" has to stay first and the letters ascending, because autoDriveLetter looks only at the
// last entry.
QStringList allDriveLetters()
{
    QStringList letters{QStringLiteral("Auto:")};
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        letters << QString(QLatin1Char(letter)) + QLatin1Char(':');
    return letters;
}

// Works on its own copy of the list. A drive given as "d" or "D:" is brought to the form "D:"
// first, since removeOne compares whole, case-sensitive texts; a letter not in the list changes
// nothing.
QStringList withoutUsedLetters(QStringList letters, const QList<WindowsDrive>& drives)
{
    for (const WindowsDrive& drive : drives) {
        QString letter = drive.driveLetter;
        if (!letter.endsWith(QLatin1Char(':')))
            letter += QLatin1Char(':');
        letters.removeOne(letter.toUpper());
    }
    return letters;
}

// Takes the highest free letter: with "Z:" in use the list ends in "Y:", which is returned.
// "Auto:" can be last only when no letter follows it.
std::optional<QString> autoDriveLetter(const QStringList& letters)
{
    if (letters.isEmpty() || letters.last() == QLatin1String("Auto:"))
        return std::nullopt;
    return letters.last();
}

bool isValidMountFolderName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") && name != QLatin1String("..");
}

// Adds a slash only where the first part lacks one: "/" and "mnt" give "/mnt", "a" and "b" give
// "a/b", while "a" and "/b" give "/b".
QString joinPathParts(const QString& first, const QString& second)
{
    if (second.startsWith(QLatin1Char('/')) || first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first.endsWith(QLatin1Char('/')) ? first + second : first + QLatin1Char('/') + second;
}

QString joinDrivePath(const QString& driveRoot, const QString& folder, const QString& name)
{
    QString root = driveRoot;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    // Slashes at both ends of the folder are stripped so that none is doubled in the result:
    // "D:/", "/Data/" and "mnt" give "D:/Data/mnt". A folder of slashes alone counts as no folder.
    QString middle = folder;
    while (middle.startsWith(QLatin1Char('/')))
        middle.remove(0, 1);
    while (middle.endsWith(QLatin1Char('/')))
        middle.chop(1);
    return middle.isEmpty() ? root + name : root + middle + QLatin1Char('/') + name;
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    // toLongLong alone would also ignore leading blanks, so the pattern decides what counts as a
    // number.
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The digits can still exceed 64 bits: "9223372036854775808" matches the pattern but clears
    // ok.
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString formatBytesToMegabytes(const QString& text)
{
    if (text.isEmpty())
        return {};
    // 1048576 bytes are one megabyte, so "1073741824" gives 1024 and is shown as "1.00 GB". The C
    // locale keeps the decimal point independent of the user's language.
    const double megabytes = static_cast<double>(parseWholeNumber(text).value_or(0)) / 1048576.0;
    const QLocale c = QLocale::c();
    if (megabytes >= 1024)
        return c.toString(megabytes / 1024, 'f', 2) + QStringLiteral(" GB");
    return c.toString(megabytes, 'f', 2) + QStringLiteral(" MB");
}

QString formatNanosecondsToMinutes(const QString& text)
{
    if (text.isEmpty())
        return {};
    // 60'000'000'000 nanoseconds are one minute: "90000000000" gives "1.50".
    const double minutes = static_cast<double>(parseWholeNumber(text).value_or(0)) / 60'000'000'000.0;
    return QLocale::c().toString(minutes, 'f', 2);
}

QString formatDuration(qint64 nanoseconds)
{
    constexpr qint64 kSecond = 1'000'000'000;
    constexpr qint64 kMillisecond = 1'000'000;
    if (nanoseconds == 0)
        return QStringLiteral("0s");
    const QString sign = nanoseconds < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = nanoseconds < 0 ? -nanoseconds : nanoseconds;
    // A part finer than a second is not mixed with larger units: 500,000,000 gives "500ms", but
    // 1,500,000,000 gives the bare "1500000000", which parseDuration reads back as the same count.
    if (magnitude % kSecond != 0) {
        if (magnitude < kSecond && magnitude % kMillisecond == 0)
            return sign + QString::number(magnitude / kMillisecond) + QStringLiteral("ms");
        return QString::number(nanoseconds);
    }
    // Splits the seconds from the largest unit down and leaves out zero parts: 5,400 seconds give
    // 1 hour, 30 minutes and 0 seconds, so "1h30m". Days are not split off; two days read "48h".
    qint64 seconds = magnitude / kSecond;
    const qint64 hours = seconds / 3600;
    seconds %= 3600;
    const qint64 minutes = seconds / 60;
    seconds %= 60;
    QString text = sign;
    if (hours)
        text += QString::number(hours) + QLatin1Char('h');
    if (minutes)
        text += QString::number(minutes) + QLatin1Char('m');
    if (seconds)
        text += QString::number(seconds) + QLatin1Char('s');
    return text;
}

std::optional<qint64> parseDuration(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Tried first because a number without a unit is accepted only when it is the whole text;
    // "1h30" fails below.
    if (const std::optional<qint64> whole = parseWholeNumber(trimmed))
        return whole;
    // "ms" stands before "m" in the alternatives; otherwise "500ms" would match as 500 minutes and
    // leave a stray "s".
    static const QRegularExpression part(QStringLiteral(R"((\d+(?:\.\d+)?|\.\d+)(ns|us|µs|ms|s|m|h|d))"));
    const bool negative = trimmed.startsWith(QLatin1Char('-'));
    qsizetype offset = negative ? 1 : 0;
    if (offset >= trimmed.size())
        return std::nullopt;
    long double total = 0;
    while (offset < trimmed.size()) {
        // Each match has to begin exactly at the offset, so blanks or other characters between the
        // parts give no value instead of being skipped.
        const QRegularExpressionMatch match = part.match(trimmed, offset, QRegularExpression::NormalMatch,
                                                         QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return std::nullopt;
        const long double value = match.captured(1).toDouble();
        const QString unit = match.captured(2);
        long double scale = 1;
        if (unit == QLatin1String("us") || unit == QStringLiteral("µs"))
            scale = 1e3L;
        else if (unit == QLatin1String("ms"))
            scale = 1e6L;
        else if (unit == QLatin1String("s"))
            scale = 1e9L;
        else if (unit == QLatin1String("m"))
            scale = 60e9L;
        else if (unit == QLatin1String("h"))
            scale = 3600e9L;
        else if (unit == QLatin1String("d"))
            scale = 86400e9L;
        // Parts add up in any order and may repeat: "1h30m" is 3600e9 + 1800e9 = 5.4e12
        // nanoseconds.
        total += value * scale;
        offset += match.capturedLength(0);
    }
    // Checked before the cast, because converting a floating value outside the range of qint64 is
    // undefined behaviour.
    if (total > static_cast<long double>(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // Rounds the magnitude to the nearest nanosecond and applies the sign afterwards, so "1.5ns"
    // gives 2 and "-1.5ns" gives -2.
    const auto nanoseconds = static_cast<qint64>(total + 0.5L);
    return negative ? -nanoseconds : nanoseconds;
}

QString currentUsername()
{
    // A variable that is set but empty is passed over like an unset one.
    for (const char* name : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("Unknown");
}

std::optional<std::pair<OrderedJsonObject, OrderedJsonObject>> buildMountOptions(const MountOptions& options,
                                                                                 bool windowsHost,
                                                                                 bool allowNonEmpty,
                                                                                 MountNumberField* badField)
{
    const VFSOption& vfs = options.vfs;
    struct Number
    {
        MountNumberField field;
        const QString& text;
        std::optional<qint64> value;
    };
    // The order matters twice: the first unreadable field is the one reported, and the inserts
    // below address the entries by index. The texts are references into `options`, which outlives
    // this array.
    Number numbers[] = {
        {MountNumberField::cacheMaxSize, vfs.cacheMaxSizeController.text, {}},
        {MountNumberField::cacheMaxAge, vfs.cacheMaxAgeController.text, {}},
        {MountNumberField::dirCacheTime, vfs.dirCacheTimeController.text, {}},
        {MountNumberField::dirPerms, vfs.dirPermsController.text, {}},
        {MountNumberField::filePerms, vfs.filePermsController.text, {}},
    };
    for (Number& number : numbers) {
        const bool permissions =
            number.field == MountNumberField::dirPerms || number.field == MountNumberField::filePerms;
        // On Windows the permission texts are not read, so a wrong one there does not block the
        // mount. Their values stay empty and must not be dereferenced.
        if (permissions && windowsHost)
            continue;
        number.value = parseWholeNumber(number.text);
        if (!number.value) {
            if (badField)
                *badField = number.field;
            return std::nullopt;
        }
    }

    OrderedJsonObject mountOpt;
    // The name comes from the edit text, not from the stored volumeName, as the numbers above come
    // from their edit texts.
    mountOpt.insert(QStringLiteral("VolumeName"), options.mount.volumeNameController.text);
    mountOpt.insert(QStringLiteral("NetworkMode"), options.mount.networkMode);
    mountOpt.insert(QStringLiteral("AllowOther"), options.mount.allowOther);
    if (!windowsHost)
        mountOpt.insert(QStringLiteral("AllowNonEmpty"), allowNonEmpty);

    OrderedJsonObject vfsOpt;
    // The dialog's selection is sent, not vfs.cacheMode.
    vfsOpt.insert(QStringLiteral("CacheMode"), options.selectedCacheMode);
    vfsOpt.insert(QStringLiteral("CacheMaxSize"), *numbers[0].value);
    vfsOpt.insert(QStringLiteral("CacheMaxAge"), *numbers[1].value);
    vfsOpt.insert(QStringLiteral("DirCacheTime"), *numbers[2].value);
    vfsOpt.insert(QStringLiteral("ReadOnly"), vfs.readOnly);
    // The same condition as in the loop above: only here do entries 3 and 4 hold values.
    if (!windowsHost) {
        vfsOpt.insert(QStringLiteral("FilePerms"), *numbers[4].value);
        vfsOpt.insert(QStringLiteral("DirPerms"), *numbers[3].value);
    }
    return std::make_pair(mountOpt, vfsOpt);
}

} // namespace mountform
