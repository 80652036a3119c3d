#include "util/global.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velloram"));
    QApplication::setApplicationName(QStringLiteral("Velloram"));
    QApplication::setApplicationVersion(appVersion());
    QLabel window(QStringLiteral("Velloram ") + appVersion());
    window.resize(800, 600);
    window.show();
    return app.exec();
}
