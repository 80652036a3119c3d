/*
 * Parses a drive list from comma-separated text: parseOutput cleans the lines and hands each one
 * after the heading to parse.
 */
#include "util/windows_drive.h"

#include <QStringList>

QString WindowsDrive::toString() const
{
    return QStringLiteral("DriveLetter: ") + driveLetter + QStringLiteral(", FreeSpace: ") +
           (freeSpace ? QString::number(*freeSpace) : QStringLiteral("null"));
}

std::optional<WindowsDrive> WindowsDrive::parse(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < 3)
        return std::nullopt;
    WindowsDrive drive;
    drive.driveLetter = fields.at(1);
    bool ok = false;
    // An empty or non-numeric field fails the conversion; the drive is still returned, with
    // freeSpace unset.
    const qint64 free = fields.at(2).toLongLong(&ok);
    if (ok)
        drive.freeSpace = free;
    return drive;
}

QList<WindowsDrive> WindowsDrive::parseOutput(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // Trimming also removes the "\r" of a "\r\n" line end.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    QList<WindowsDrive> drives;
    // Blank lines are gone by now, so index 0 is the heading.
    for (int i = 1; i < lines.size(); ++i) {
        std::optional<WindowsDrive> drive = parse(lines.at(i));
        if (drive)
            drives.append(*drive);
    }
    return drives;
}
