/*
 * Defines the process-wide state and creates the log lazily.
 */
#include "util/global.h"

#include "util/talker.h"

int Global::windowId = 0;
QString Global::commClientAuthKey;
CommServer* Global::commServer = nullptr;
CommClient* Global::commClient = nullptr;
bool Global::isDarkBrightness = false;

Talker& Global::talker()
{
    // Never deleted, so destructors of static objects can still reach it.
    static Talker* instance = new Talker;
    return *instance;
}

QString appVersion() { return QStringLiteral(VELLORAM_VERSION); }
