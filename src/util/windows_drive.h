#pragma once

#include <QList>
#include <QString>
#include <optional>

// One drive of the machine the engine runs on.
struct WindowsDrive
{
    QString driveLetter;             // "D:" (the local root "/" on a machine without drive letters)
    std::optional<qint64> freeSpace; // absent when the system reported none (no medium)

    bool operator==(const WindowsDrive&) const = default;
    QString toString() const;

    // One line of the disk command's CSV output ("Node,Caption,FreeSpace"); no value for a
    // line with fewer than three fields.
    static std::optional<WindowsDrive> parse(const QString& line);
    // The whole output: blank lines and the heads line dropped, drives in the order listed.
    static QList<WindowsDrive> parseOutput(const QString& output);
};
