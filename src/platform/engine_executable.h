#pragma once

#include <QString>

namespace platform {
// The file name of the engine that ships beside the program: "rclone.exe" on Windows,
// "rclone" elsewhere.
QString bundledEngineFileName();
// The engine found on the search path where the system's package manager installs it
// (Linux); empty where the program always brings its own (Windows).
QString engineOnSearchPath();
// The operating system name the engine reports for this machine: "windows", "linux", ...
QString localEngineOs();
} // namespace platform
