#include "view/remote/remote_manager_dlg.h"

#include "l10n/app_localizations.h"
#include "model/theme_color_scheme.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "view/components/theme_apply.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_panel.h"
#include "view/remote/remote_test_support.h"

#include <QChartView>
#include <QLineEdit>
#include <QPieSeries>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using namespace enginetest;
using namespace remotetest;

namespace {

class RemoteManagerTest : public RemoteViewTest
{
protected:
    static bool allUsageShown(RemoteManagerDialog* dialog)
    {
        for (RemotePanel* card : dialog->cards())
            if (!card->usageReady())
                return false;
        return !dialog->cards().isEmpty();
    }
    static RemotePanel* card(RemoteManagerDialog* dialog, const QString& name)
    {
        for (RemotePanel* card : dialog->cards())
            if (card->remoteItem().currentRemoteName == name)
                return card;
        return nullptr;
    }
    static QStringList names(RemoteManagerDialog* dialog)
    {
        QStringList out;
        for (RemotePanel* card : dialog->cards())
            out << card->remoteItem().currentRemoteName;
        return out;
    }
};

} // namespace

TEST_F(RemoteManagerTest, ACardPerRemoteWithItsUsageAndDeleteGuardedByAliases)
{
    EngineSession session(QStringLiteral("[photos]\ntype = local\n\n[photos2]\ntype = local\n\n"
                                         "[albums]\ntype = alias\nremote = photos:albums\n\n"
                                         "[scratch]\ntype = memory\n"));
    ASSERT_TRUE(session.ok());
    settle(); // the catalogue and the remote list load with the selection
    auto* dialog = static_cast<RemoteManagerDialog*>(RemoteManagerDialog::show(&host));
    // Aliases first, then by name, and the add tile last.
    EXPECT_EQ(names(dialog), (QStringList{"albums", "photos", "photos2", "scratch"}));
    ASSERT_TRUE(dialog->addTile());
    ASSERT_TRUE(waitUntil([&] { return allUsageShown(dialog); }, 20000));

    // A local disk reports its space: rows and a ring; the memory backend cannot say.
    RemotePanel* photos = card(dialog, "photos");
    EXPECT_EQ(photos->findChildren<QWidget*>(QStringLiteral("usageRow")).size(), 2);
    auto* chart = photos->findChild<QChartView*>(QStringLiteral("usageChart"));
    ASSERT_TRUE(chart);
    auto* series = static_cast<QPieSeries*>(chart->chart()->series().value(0));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->count(), 2);
    EXPECT_NEAR(series->sum(), 100.0, 0.001);
    RemotePanel* scratch = card(dialog, "scratch");
    EXPECT_FALSE(scratch->findChild<QChartView*>());
    auto* message = scratch->findChild<QLabel*>(QStringLiteral("usageMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), AppLocalizations::current().notMeasured());
    QTest::qWait(200); // the ring's animation
    saveShot(dialog, QStringLiteral("remote_manager.png"));
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::dark, QLocale(QLocale::English)));
    QTest::qWait(200);
    saveShot(dialog, QStringLiteral("remote_manager_dark.png"));
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English)));

    // An alias points into "photos": deleting it is refused.
    QTest::mouseClick(photos->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    const QString warning = AppLocalizations::current().remoteDeleteAliasWarning(QStringLiteral("albums"));
    ASSERT_EQ(alertsWith(photos->window(), warning).size(), 1);
    EXPECT_FALSE(photos->window()->findChild<CustomDialog*>(QStringLiteral("deleteConfirmation")));
    pressAlertButton(alertsWith(photos->window(), warning)[0]);
    EXPECT_FALSE(session.engineCall(QStringLiteral("config/get"), {{"name", "photos"}}).isEmpty());

    // "photos2" has no alias: confirmed, it goes, and so does its card.
    RemotePanel* photos2 = card(dialog, "photos2");
    QTest::mouseClick(photos2->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    auto* confirmation = photos2->window()->findChild<CustomDialog*>(QStringLiteral("deleteConfirmation"));
    ASSERT_TRUE(confirmation);
    QTest::mouseClick(confirmation->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return names(dialog) == QStringList{"albums", "photos", "scratch"}; }));
    EXPECT_TRUE(session.engineCall(QStringLiteral("config/get"), {{"name", "photos2"}}).isEmpty());
    EXPECT_TRUE(usageLogged(QStringLiteral("click_delete_remote")));

    // Edit opens the wizard on that remote.
    QTest::mouseClick(card(dialog, "scratch")->findChild<QPushButton*>(QStringLiteral("editButton")),
                      Qt::LeftButton);
    RemoteConfigDialog* wizard = nullptr;
    for (auto* candidate : dialog->findChildren<RemoteConfigDialog*>())
        wizard = candidate;
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->isEditMode());
    EXPECT_EQ(wizard->remoteName(), QStringLiteral("scratch"));
    delete wizard;
    settle();

    // The add tile's wizard: once saved, the manager stays open with the new card.
    QTest::mouseClick(dialog->addTile(), Qt::LeftButton);
    wizard = nullptr;
    for (auto* candidate : dialog->findChildren<RemoteConfigDialog*>())
        wizard = candidate;
    ASSERT_TRUE(wizard);
    EXPECT_FALSE(wizard->isEditMode());
    wizard->onSelectedProvider(wizard->filteredProviderNames().indexOf(QStringLiteral("local")));
    wizard->goToStep(RemoteConfigDialog::nameStep);
    wizard->findChild<QLineEdit*>(QStringLiteral("remoteNameField"))->setText(QStringLiteral("added"));
    wizard->goToStep(RemoteConfigDialog::saveStep);
    wizard->nextPage();
    ASSERT_TRUE(waitUntil([&] { return names(dialog).contains(QStringLiteral("added")); }));
    EXPECT_TRUE(dialog->isVisible());
    settle();

    // Open closes the manager.
    QSignalSpy finished(dialog, &QDialog::finished);
    QTest::mouseClick(card(dialog, "photos")->findChild<QPushButton*>(QStringLiteral("openButton")),
                      Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(usageLogged(QStringLiteral("click_open_remote")));
    settle();
}

TEST_F(RemoteManagerTest, ARefusedDeleteKeepsTheCardAndATimeOutIsNotMeasured)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/config/listremotes")
            response.body = R"({"remotes":["slow","broken"]})";
        else if (request.path == "/config/get")
            response.body = request.body.contains("slow") ? R"({"type":"drive"})" : R"({"type":"s3"})";
        else if (request.path == "/operations/about")
            response.hang = request.body.contains("slow");
        else if (request.path == "/config/delete")
            response.status = 500;
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));
    RemoteManagerDialog dialog(&host);
    dialog.open();
    EXPECT_EQ(dialog.cards().size(), 2);
    // Every figure missing: not measured either.
    ASSERT_TRUE(waitUntil([&] { return card(&dialog, "broken")->usageReady(); }));
    EXPECT_EQ(card(&dialog, "broken")->findChild<QLabel*>(QStringLiteral("usageMessage"))->text(),
              AppLocalizations::current().notMeasured());

    RemotePanel* broken = card(&dialog, "broken");
    QTest::mouseClick(broken->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    auto* confirmation = dialog.findChild<CustomDialog*>(QStringLiteral("deleteConfirmation"));
    ASSERT_TRUE(confirmation);
    QTest::mouseClick(confirmation->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/config/delete") == 1; }));
    settle();
    EXPECT_EQ(dialog.cards().size(), 2);

    // The engine that never answers: after 10 s the card says it was not measured.
    ASSERT_TRUE(waitUntil([&] { return card(&dialog, "slow")->usageReady(); }, 15000));
    EXPECT_EQ(card(&dialog, "slow")->findChild<QLabel*>(QStringLiteral("usageMessage"))->text(),
              AppLocalizations::current().notMeasured());
}
