#pragma once

#include <QString>
#include <QVersionNumber>
#include <optional>

// Everything the program does differently by the engine's version is decided here, with one
// reading of a version text and one rule for a version that cannot be read: it counts as a
// recent engine (a probe that failed, "N/A", a build that names itself otherwise).
namespace engine {

// "v1.60.1-DEV", "1.75.2" and "v1.64" read as their numbers; none for any other text.
std::optional<QVersionNumber> readVersion(const QString& engineVersion);
// Whether the engine is `major`.`minor` or later; true for a version that cannot be read.
bool atLeast(const QString& engineVersion, int major, int minor);

// The two-way sync takes --create-empty-src-dirs: 1.64 and later.
bool bisyncTakesCreateEmptySrcDirs(const QString& engineVersion);
// The remote control's "sync/bisync" honours "maxDelete": 1.64 and later.
bool bisyncRemoteControlTakesMaxDelete(const QString& engineVersion);
// Files are written under a temporary name ending in ".partial" and renamed once whole: 1.63
// and later.
bool writesPartialFiles(const QString& engineVersion);
// The S3 backend's "--s3-directory-markers" is a flag the engine knows: engines up to 1.60
// refuse it as unknown and end at their start.
bool takesS3DirectoryMarkers(const QString& engineVersion);

} // namespace engine
