#include "util/global.h"

#include "util/talker.h"

int Global::windowId = 0;
QString Global::commClientAuthKey;
QObject* Global::commServer = nullptr;
QObject* Global::commClient = nullptr;
bool Global::isDarkBrightness = false;

Talker& Global::talker()
{
    static Talker* instance = new Talker;
    return *instance;
}

QString appVersion() { return QStringLiteral(VELLORAM_VERSION); }
