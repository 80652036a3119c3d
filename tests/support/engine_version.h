#pragma once

#include <QString>
#include <QVersionNumber>
#include <cstddef>

// The engine the tests start is "rclone" on the search path: Debian's, or the current release
// when the suite runs once more with that one first on the path. Tests whose expectations
// differ between engines read its version here and keep one row per range of versions.
namespace enginetest {

// The first line of "rclone version" ("rclone v1.60.1-DEV"), read once per process.
QString engineVersionLine();
// Its version number (1.60.1); null when it cannot be read.
QVersionNumber engineVersion();
// Whether the engine is `major`.`minor` or later.
bool engineIsAtLeast(int major, int minor);
// Whether the engine takes this command-line flag ("--s3-directory-markers"), as it says itself.
bool engineTakesFlag(const QString& flag);

// The row of a table for the engine in front of the test: the last row whose `from` version the
// engine has reached. Rows are listed oldest first; the first one starts at version 0.
template <class Row, std::size_t N> const Row& rowForEngine(const Row (&rows)[N])
{
    const QVersionNumber version = engineVersion();
    std::size_t found = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (version >= rows[i].from)
            found = i;
    return rows[found];
}

} // namespace enginetest
