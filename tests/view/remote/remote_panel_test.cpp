/*
 * Checks a remote's card from two sides. The static functions that turn a width, a usage report or
 * a list of remotes into plain values are compared with tables, without a fixture. The fixture
 * tests show real cards against a local fake HTTP server, in one order: the server listens, the
 * connection to it is selected, the card is built and shown, and the chart is looked at once
 * usageReady() holds. The ring test then grabs the chart with and without its labels and compares
 * the pixels.
 */
#include "view/remote/remote_panel.h"

#include "l10n/app_localizations.h"
#include "model/theme_color_scheme.h"
#include "support/fake_http_server.h"
#include "support/view/pixel_contrast.h"
#include "model/theme_style.h"
#include "view/components/theme_apply.h"
#include "view/remote/remote_test_support.h"

#include <QChartView>
#include <QPieSeries>
#include <QPushButton>

using namespace enginetest;
using namespace remotetest;

namespace {

class RemotePanelTest : public RemoteViewTest
{
};

// The options are optional so that a test can tell a remote with no options at all from one whose
// options lack a target.
RemoteItem alias(const QString& name, std::optional<QJsonObject> options)
{
    return RemoteItem(name, QStringLiteral("alias"), false, std::move(options));
}

} // namespace

TEST(RemotePanelLayout, SizesFollowTheWidth)
{
    struct Case
    {
        int width;
        RemotePanel::Metrics metrics;
    };
    // The numbers do not change together: from 150 to 165 only the second and third do, from 165
    // to 170 only the first.
    const Case cases[] = {{90, {7, 0.8, 1}},   {150, {11, 0.8, 1}}, {165, {11, 1.0, 4}},
                          {170, {13, 1.0, 4}}, {199, {13, 1.0, 4}}, {250, {14, 1.0, 4}}};
    for (const Case& c : cases)
        EXPECT_EQ(RemotePanel::metricsFor(c.width), c.metrics) << c.width;
}

TEST(RemotePanelUsage, RowsAndRingShares)
{
    struct Case
    {
        RemoteAbout about;
        QStringList rows;
        QList<double> ring;
    };
    const AppLocalizations& l10n = AppLocalizations::current();
    // -1 is a figure that is not known: it gets no row and no share. With 300 free and 100 used
    // the whole is 400, so used comes first with 25 and free follows with 75. Zero is a known
    // figure and keeps its row, but a whole of 0 cannot be divided.
    const QList<Case> cases = {
        {{300, 100, -1}, {l10n.used(), l10n.free()}, {25.0, 75.0}},              // free, used, other
        {{100, 50, 50}, {l10n.used(), l10n.free(), l10n.other()}, {25, 50, 25}}, // the three add up
        {{-1, 40, -1}, {l10n.used()}, {100}},
        {{0, 0, -1}, {l10n.used(), l10n.free()}, {}}, // nothing to share: no ring
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        QStringList rows;
        for (const auto& row : RemotePanel::usageRows(c.about))
            rows << row.label;
        EXPECT_EQ(rows, c.rows) << c.about.toString().toStdString();
        EXPECT_EQ(RemotePanel::ringPercentages(c.about), c.ring) << c.about.toString().toStdString();
    }
}

TEST(RemotePanelDelete, AliasesThatPointIntoTheRemote)
{
    // "photos2:x" begins with "photos" too, so the name must match up to the colon. "photos:"
    // alone, the whole remote, counts as pointing into it; a crypt remote on the same target does
    // not.
    const QList<RemoteItem> remotes = {
        alias("albums", QJsonObject{{"remote", "photos:albums"}}),
        alias("other", QJsonObject{{"remote", "photos2:x"}}),
        alias("bare", std::nullopt),
        alias("noTarget", QJsonObject{{"type", "alias"}}),
        alias("whole", QJsonObject{{"remote", "photos:"}}),
        RemoteItem(QStringLiteral("notAlias"), QStringLiteral("crypt"), false,
                   QJsonObject{{"remote", "photos:c"}}),
    };
    EXPECT_EQ(RemotePanel::aliasesOf(QStringLiteral("photos"), remotes), (QStringList{"albums", "whole"}));
    EXPECT_EQ(RemotePanel::aliasesOf(QStringLiteral("photos2"), remotes), QStringList{"other"});
    EXPECT_TRUE(RemotePanel::aliasesOf(QStringLiteral("photo"), remotes).isEmpty());
}

TEST_F(RemotePanelTest, CompactCardOpensInItsOwnPanel)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    select(connectionTo(server.address(), {}, {}, false));
    QList<QPair<int, QString>> opened;
    // The 2 is the panel number that the callback must hand back with the remote's name.
    RemotePanel compact(RemoteItem(QStringLiteral("box"), QStringLiteral("box")), {}, true, 2, &host,
                        [&](int panel, const RemoteItem& remote) {
                            opened.append({panel, remote.currentRemoteName});
                        });
    compact.resize(150, 160);
    compact.show();
    EXPECT_FALSE(compact.findChild<QPushButton*>(QStringLiteral("editButton")));
    EXPECT_FALSE(compact.findChild<QPushButton*>(QStringLiteral("deleteButton")));
    QTest::mouseClick(compact.findChild<QPushButton*>(QStringLiteral("openButton")), Qt::LeftButton);
    EXPECT_EQ(opened, (QList<QPair<int, QString>>{{2, "box"}}));
    // A missing chart proves something only after the usage has arrived.
    ASSERT_TRUE(waitUntil([&] { return compact.usageReady(); }));
    EXPECT_FALSE(compact.findChild<QChartView*>());
    saveShot(&compact, QStringLiteral("remote_card_compact.png"));
}

// The shares written on the ring read 4.5 : 1 on their slices in both themes: measured on the
// drawn ring, against the same ring drawn without them.
TEST_F(RemotePanelTest, RingSharesCanBeReadOnTheirSlices)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    FakeHttpServer::Response about;
    // The three add up to 1000, giving slices of 30, 50 and 20 percent, each expected to carry its
    // label.
    about.body = R"({"used":300,"free":500,"other":200})";
    server.setResponse(about);
    select(connectionTo(server.address(), {}, {}, false));
    for (Brightness brightness : {Brightness::dark, Brightness::light}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        applyAppTheme(createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English)));
        RemotePanel panel(RemoteItem(QStringLiteral("box"), QStringLiteral("box")), {}, false, 0, &host, {});
        panel.resize(250, 320);
        panel.show();
        ASSERT_TRUE(waitUntil([&] { return panel.usageReady(); }));
        auto* view = panel.findChild<QChartView*>(QStringLiteral("usageChart"));
        ASSERT_TRUE(view);
        auto* series = qobject_cast<QPieSeries*>(view->chart()->series().value(0));
        ASSERT_TRUE(series);
        // The ring drawn once its opening animation is over.
        const auto settled = [view] {
            // Two equal grabs 40 ms apart mean that nothing moves any more.
            const QImage before = view->grab().toImage();
            QTest::qWait(40);
            return view->grab().toImage() == before;
        };
        ASSERT_TRUE(waitUntil(settled));
        // In RGB32 every pixel reads as opaque, so it can be compared directly with QColor::rgb().
        const QImage labelled = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QList<QPieSlice*> written;
        for (QPieSlice* slice : series->slices())
            if (slice->isLabelVisible()) {
                written << slice;
                slice->setLabelVisible(false);
            }
        ASSERT_EQ(written.size(), 3);
        ASSERT_TRUE(waitUntil(settled));
        const QImage bare = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (QPieSlice* slice : written) {
            // The label's pixels: where the bare ring shows the slice's colour and the other not.
            const QRgb fill = slice->color().rgb();
            // Smoothed letter edges blend into the slice, so the strongest pixel stands for the
            // letter's own colour. 1.0 is the contrast of a colour with itself.
            double strongest = 1.0;
            int pixels = 0;
            for (int y = 0; y < bare.height(); ++y)
                for (int x = 0; x < bare.width(); ++x)
                    if (bare.pixel(x, y) == fill && labelled.pixel(x, y) != fill) {
                        ++pixels;
                        strongest =
                            std::max(strongest, pixels::contrast(labelled.pixelColor(x, y), slice->color()));
                    }
            EXPECT_GT(pixels, 10) << slice->label().toStdString();
            EXPECT_GE(strongest, 4.5)
                << slice->label().toStdString() << " on " << slice->color().name().toStdString();
        }
    }
    // The theme belongs to the whole application, so later tests get the light one back.
    applyAppTheme(
        createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English, QLocale::UnitedStates)));
}
