#pragma once

class ConnectionInfo;

// Whether the engine of a connection runs on this computer: the program's own, or one reached
// at a loopback address (localhost, 127.0.0.0/8, ::1).
bool isOnThisComputer(const ConnectionInfo& connection);
// Whether the selected engine runs on this computer: only then do its local paths mean
// something here (upload, download, desktop drops, revealing in the file manager).
bool engineRunsHere();
