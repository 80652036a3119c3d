/*
 * Walks through the about dialog as a user would: it opens the dialog, follows its links into
 * nested notices, closes them and repeats one notice on a dark theme. Followed links go to a URL
 * handler and usage events to a collector, both shared by the whole process, so the test empties
 * the collector first and removes the handler at the end. Screenshots are saved on the way, but
 * their content is not checked.
 */
#include "support/temp_preferences.h"
#include "util/global.h"
#include "util/usage_data_collector.h"
#include "view/about_dialog.h"
#include "view/components/modal_barrier_dialog.h"
#include "view/components/theme_apply.h"
#include "view/components/view_resources.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// QDesktopServices calls open by its name, which is why it has to be a slot of a Q_OBJECT class.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

QLabel* label(QWidget* root, const char* name)
{
    return root->findChild<QLabel*>(QString::fromLatin1(name));
}

QString allText(QWidget* root)
{
    QString text;
    // The line break keeps a phrase from matching across two labels.
    for (QLabel* l : root->findChildren<QLabel*>())
        text += l->text() + QStringLiteral("\n");
    return text;
}

} // namespace

TEST(AboutDialog, ShowsTheVersionAndLeadsToTheNotices)
{
    initViewResources();
    TempPreferences prefs;
    prefs.recordUsageEvents();
    LinkCatcher links;
    // Keeps https links from opening a browser; links is a local object, so the handler is removed
    // before it goes away.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    QWidget host;
    host.resize(1100, 900);
    host.show();
    // The events are later counted and read by index, so older ones must be gone.
    UsageDataCollector::instance().clear();

    ModalBarrierDialog* about = VelloramAboutDialog::showAboutDialog(&host);
    EXPECT_EQ(label(about, "aboutVersion")->text(), QStringLiteral("Version ") + appVersion());
    EXPECT_TRUE(about->barrierDismissible());

    // The engine notice opens over the about dialog; closing it returns to the about dialog.
    emit label(about, "aboutRcloneLink")->linkActivated(QStringLiteral("rclone"));
    auto* rclone = about->findChild<ModalBarrierDialog*>(QStringLiteral("aboutRcloneDialog"));
    ASSERT_TRUE(rclone);
    EXPECT_TRUE(allText(rclone).contains(QStringLiteral("MIT License")));
    EXPECT_TRUE(label(rclone, "mitLicense")->text().contains(QStringLiteral("WITHOUT WARRANTY OF ANY KIND")));
    rclone->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    // Lets the event loop handle what the closing left pending before the about dialog is checked.
    QTest::qWait(20);
    EXPECT_TRUE(about->isVisible());

    emit label(about, "aboutToolkitLink")->linkActivated(QStringLiteral("toolkit"));
    auto* toolkit = about->findChild<ModalBarrierDialog*>(QStringLiteral("aboutToolkitDialog"));
    ASSERT_TRUE(toolkit);
    emit label(toolkit, "toolkitDocsLink")->linkActivated(QStringLiteral("https://doc.qt.io/qt-6/"));
    emit label(toolkit, "toolkitLicensesLink")
        ->linkActivated(QStringLiteral("https://doc.qt.io/qt-6/licensing.html"));
    // Exactly two: opening the about dialog and its notices adds no event of its own.
    ASSERT_EQ(UsageDataCollector::instance().events().size(), 2);
    EXPECT_EQ(UsageDataCollector::instance().events()[0].name, QStringLiteral("click_view_toolkit_docs"));
    EXPECT_EQ(UsageDataCollector::instance().events()[1].name, QStringLiteral("click_view_licenses"));
    EXPECT_EQ(links.urls.size(), 2);
    toolkit->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();

    // On a dark theme the notices are light grey.
    applyAppTheme(createTheme(0xFF2196F3, Brightness::dark, QLocale(QLocale::English)));
    emit label(about, "aboutRcloneLink")->linkActivated(QStringLiteral("rclone"));
    // The notice closed earlier may still be a child, so the last one found is taken as the one
    // just opened.
    QList<ModalBarrierDialog*> notices =
        about->findChildren<ModalBarrierDialog*>(QStringLiteral("aboutRcloneDialog"));
    QTest::qWait(50);
    QLabel* text = label(notices.last(), "mitLicense");
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(0xEE, 0xEE, 0xEE));
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    notices.last()->panel()->grab().save(QDir(folder).filePath(QStringLiteral("about_rclone_dark.png")));
    // The notice is a descendant of the about dialog, so it is closed first.
    notices.last()->done(0);
    about->done(0);
    applyAppTheme(createTheme(0xFF2196F3, Brightness::light, QLocale(QLocale::English)));
    ModalBarrierDialog* light = VelloramAboutDialog::showAboutDialog(&host);
    QTest::qWait(50);
    light->panel()->grab().save(QDir(folder).filePath(QStringLiteral("about_light.png")));
    light->done(0);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

#include "about_dialog_test.moc"
