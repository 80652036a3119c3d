#pragma once

#include <QString>

class CommClient;
class CommServer;
class Talker;

// Process-wide values: which window this process is (0 for the main window), the key an
// additional window presents to the main window, the inter-window server or client, the
// screen brightness in use, and the application log.
struct Global
{
    static int windowId;
    static QString commClientAuthKey;
    static CommServer* commServer; // main window only
    static CommClient* commClient; // additional windows only
    static bool isDarkBrightness;
    static Talker& talker();

    static bool isMainWindow() { return windowId == 0; }
};

// The program's own version, as the executable reports it.
QString appVersion();
