// Draws every shared component in the light and the dark theme of one colour and saves the
// pictures (to $VELLORAM_SHOTS_DIR, else <temp>/velloram-shots) for looking at.
#include "model/remote_item.h"
#include "support/async.h"
#include "theme_fixture.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/custom_filled_button.h"
#include "view/components/custom_filled_icon_button.h"
#include "view/components/custom_icon_text_button.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/custom_menu_item.h"
#include "view/components/custom_tab_item.h"
#include "view/components/hover_item_content.h"
#include "view/components/theme_apply.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The folder is made before the path is handed back, so a caller can save into it at once. The
// temp folder is used when the variable is unset. If the folder cannot be made, that shows up
// later as a failed save in the test.
QString shotsDir()
{
    const QString dir =
        qEnvironmentVariable("VELLORAM_SHOTS_DIR", QDir::tempPath() + QStringLiteral("/velloram-shots"));
    QDir().mkpath(dir);
    return dir;
}

// Small glyphs drawn here, in black (the components tint or show them as they are).
QIcon glyph(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(48, 48);
    // A new pixmap has undefined content, so it is cleared before anything is drawn; what the
    // strokes leave untouched stays see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the drawing works in a 24 by 24 square on the 48 pixel pixmap: the pen of 2.2
    // comes out 4.4 pixels wide, and the point (12, 12) lands in the middle at (24, 24).
    p.scale(2, 2);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return QIcon(pixmap);
}
QIcon arrowIcon(bool right)
{
    return glyph([right](QPainter& p) {
        if (!right) {
            // Mirrors the right arrow instead of drawing a second one: x becomes 24 - x, so the
            // tip at 19 moves to 5. The translation has to come before the scale; the other way
            // round everything would fall left of the pixmap.
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        p.drawLine(QPointF(4, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
    });
}
QIcon folderIcon()
{
    return glyph([](QPainter& p) {
        QPainterPath path;
        path.moveTo(3, 6);
        path.lineTo(9, 6);
        path.lineTo(11, 8);
        path.lineTo(21, 8);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        p.drawPath(path);
    });
}
QIcon columnsIcon()
{
    return glyph([](QPainter& p) {
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
    });
}
QIcon compareIcon()
{
    return glyph([](QPainter& p) {
        p.drawRect(QRectF(3, 4, 7, 16));
        p.drawRect(QRectF(14, 4, 7, 16));
    });
}

QLabel* remoteIconLabel(const RemoteItem& remote)
{
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(remote.getIconImage(22)));
    return label;
}

// A window-like surface holding one example of every component.
class Gallery : public QWidget
{
public:
    // Builds the whole page on a grid of two columns. The ribbon and the tab strip each span both
    // columns in rows 0 and 1; below them the dialog frame takes the left column over rows 2 and
    // 3, with the panel and the extras stacked on its right. Theme colours and fonts are read
    // while building, so the theme has to be applied before a gallery is made.
    Gallery()
    {
        setAutoFillBackground(true);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setHorizontalSpacing(30);
        grid->setVerticalSpacing(18);

        // Ribbon: the tab labels on a primary strip, then ribbon buttons.
        auto* ribbon = new QWidget;
        auto* ribbonColumn = new QVBoxLayout(ribbon);
        ribbonColumn->setContentsMargins(0, 0, 0, 0);
        ribbonColumn->setSpacing(6);
        auto* strip = new QWidget;
        auto* stripRow = new QHBoxLayout(strip);
        stripRow->setContentsMargins(0, 0, 0, 0);
        stripRow->setSpacing(0);
        const QStringList menus = {"Home", "Remote", "Mount", "View", "Help"};
        for (int i = 0; i < menus.size(); ++i) {
            // Each label is given the width of its own text in this font plus 50, so a text 40
            // wide gets an item 90 wide. The stretch added after the loop takes the remaining room
            // and keeps the items at the left.
            const QFontMetrics m(currentAppTheme().font(14, 700));
            stripRow->addWidget(new CustomMenuItem(
                menus[i], i == 0, [] {}, m.horizontalAdvance(menus[i]) + 50));
        }
        stripRow->addStretch(1);
        strip->setFixedHeight(30);
        // A plain child widget paints no background of its own; without this the primary colour
        // put in the palette below would not be seen.
        strip->setAutoFillBackground(true);
        QPalette stripPalette = strip->palette();
        stripPalette.setColor(QPalette::Window, currentAppTheme().colors.primary);
        strip->setPalette(stripPalette);
        ribbonColumn->addWidget(strip);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addWidget(new CustomMainMenuButton(compareIcon(), "Compare", [] {}));
        buttons->addWidget(new CustomMainMenuButton(
            columnsIcon(), "Layout", [] {}, true));
        buttons->addWidget(new CustomMainMenuButton(
            folderIcon(), "New job", [] {}, false, std::nullopt, std::nullopt));
        buttons->addStretch(1);
        ribbonColumn->addLayout(buttons);
        grid->addWidget(ribbon, 0, 0, 1, 2);

        // Tab strip: five tabs, the third selected.
        auto* tabs = new QWidget;
        auto* tabRow = new QHBoxLayout(tabs);
        tabRow->setContentsMargins(0, 0, 0, 0);
        tabRow->setSpacing(0);
        const QList<RemoteItem> remotes = {RemoteItem("", "local"), RemoteItem("gdrive", "drive"),
                                           RemoteItem("backup-bucket", "s3", false, std::nullopt, {}, "AWS"),
                                           RemoteItem("photos", "onedrive"), RemoteItem("nas", "sftp")};
        // The selected tab is told to each item twice, as selectedIndex and as selected, so both
        // have to change together. The first item stands apart: it gets a fixed label and cannot
        // be closed, while the others show their remote's name.
        for (int i = 0; i < remotes.size(); ++i) {
            CustomTabItem::Options o;
            o.label = i == 0 ? QStringLiteral("Local Disk") : remotes[i].currentRemoteName;
            o.index = i;
            o.selectedIndex = 2;
            o.selected = i == 2;
            o.closable = i != 0;
            o.width = 150;
            o.leadingImage = remotes[i].getIconImage(20);
            auto* item = new CustomTabItem(o);
            item->setFixedHeight(32);
            tabRow->addWidget(item);
        }
        tabRow->addStretch(1);
        grid->addWidget(tabs, 1, 0, 1, 2);

        // The dialog frame with a field and two filled buttons.
        auto* content = new QWidget;
        auto* contentColumn = new QVBoxLayout(content);
        contentColumn->setContentsMargins(0, 0, 0, 0);
        auto* field = new QLineEdit;
        field->setPlaceholderText("Directory Name");
        contentColumn->addWidget(field);
        contentColumn->addWidget(new QLabel("The folder is made on the remote at once."));
        auto* frame = new CustomDialogFrame(
            CustomDialogFrame::makeTitleLabel("Create directory under docs"), content,
            {new CustomFilledButton("Cancel", [] {}), new CustomFilledButton("Create", [] {})});
        frame->setFixedWidth(440);
        // Aligned to the top so that the frame keeps its own height and is not stretched over the
        // two rows it spans.
        grid->addWidget(frame, 2, 0, 2, 1, Qt::AlignTop);

        // Panel inside a dialog, pill buttons, the hover button and menu rows.
        auto* panelText =
            new QLabel("A rounded panel (CustomContainerInDlg)\nholding a dialog's main content.");
        grid->addWidget(new CustomContainerInDlg(panelText, 360, 90, QMargins(12, 12, 12, 12)), 2, 1);

        auto* extras = new QWidget;
        auto* extrasColumn = new QVBoxLayout(extras);
        extrasColumn->setContentsMargins(0, 0, 0, 0);
        auto* pills = new QHBoxLayout;
        pills->setSpacing(5);
        pills->addWidget(new CustomContainerIconButton([] {}, "Copy", arrowIcon(true), {}, false));
        pills->addWidget(new CustomContainerIconButton({}, "Copy", arrowIcon(false), {}, true));
        // Kept in a member because the test later moves the pointer onto this one, while the two
        // pills before it stay at rest.
        m_hoveredPill = new CustomContainerIconButton([] {}, "Cancel", arrowIcon(false), {}, true);
        pills->addWidget(m_hoveredPill);
        pills->addSpacing(20);
        // Two equal buttons are added side by side: the first stays at rest and this one is
        // hovered, so the picture shows both forms.
        m_iconText = new CustomIconTextButton(folderIcon(), "Browse", [] {});
        pills->addWidget(new CustomIconTextButton(folderIcon(), "Browse", [] {}));
        pills->addWidget(m_iconText);
        pills->addStretch(1);
        extrasColumn->addLayout(pills);
        auto* menu = new QWidget;
        auto* menuColumn = new QVBoxLayout(menu);
        menuColumn->setContentsMargins(8, 4, 8, 4);
        menuColumn->setSpacing(0);
        // Takes the remotes at 1, 2 and 3, leaving out the local one and the last. The row that
        // the test hovers, m_rows[1], is therefore the one for backup-bucket.
        for (const RemoteItem& remote : remotes.mid(1, 3)) {
            auto* row = new HoverableItemContent(remoteIconLabel(remote), remote.currentRemoteName);
            row->setFixedHeight(40);
            menuColumn->addWidget(row);
            m_rows << row;
        }
        extrasColumn->addWidget(menu);
        grid->addWidget(extras, 3, 1, Qt::AlignTop);
    }

    // These point at widgets inside the gallery, for the test to hover. The gallery's widget tree
    // owns them, so they are valid only as long as it lives.
    CustomIconTextButton* m_iconText = nullptr;
    CustomContainerIconButton* m_hoveredPill = nullptr;
    QList<HoverableItemContent*> m_rows;
};

// Puts the application's look back after the test. Style sheet and palette belong to the
// application and not to a window, so they would otherwise carry over into tests run later in the
// same process.
class ComponentsScreenshot : public ComponentTest
{
protected:
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
        ComponentTest::TearDown();
    }
};

} // namespace

// Each pass applies one brightness, then saves two pictures: the gallery with its hovered forms,
// and a dialog laid over a window. Few things are checked by value; the pictures are mainly there
// to be looked at.
TEST_F(ComponentsScreenshot, LightAndDarkOrange)
{
    QList<QImage> shots;
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const char* mode = brightness == Brightness::light ? "light" : "dark";
        applyAppTheme(
            createTheme(kOrangeThemeColor, brightness, QLocale(QLocale::English, QLocale::UnitedStates)));
        // Made anew in each pass and only after the theme is applied, since its constructor copies
        // the primary colour into the strip's palette.
        Gallery gallery;
        gallery.resize(900, 520);
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
        // The pointer over one thing at a time: the hover forms are grabbed in turn.
        enter(gallery.m_iconText);
        // The label's opacity is awaited, for up to two seconds, so that the button is grabbed
        // with its label fully shown and not partway.
        ASSERT_TRUE(waitUntil([&] { return gallery.m_iconText->labelOpacity() == 1.0; }, 2000));
        QImage iconTextHovered = gallery.m_iconText->grab().toImage();
        enter(gallery.m_rows[1]);
        QImage rowHovered = gallery.m_rows[1]->grab().toImage();
        // The pill is hovered last and stays so, which puts its hover form into the full grab
        // below. Only the button and the row, which the pointer has left by then, need pasting in.
        enter(gallery.m_hoveredPill);
        ASSERT_TRUE(gallery.m_hoveredPill->hovered());
        QApplication::processEvents();
        QImage shot = gallery.grab().toImage();
        {
            // Paste the hovered forms over their places so that one picture shows them all.
            QPainter p(&shot);
            // mapTo gives each widget's place in the gallery, which is also its place in the
            // picture. The braces end the painter before the image is saved and copied.
            p.drawImage(gallery.m_iconText->mapTo(&gallery, QPoint(0, 0)), iconTextHovered);
            p.drawImage(gallery.m_rows[1]->mapTo(&gallery, QPoint(0, 0)), rowHovered);
        }
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(shotsDir() + QStringLiteral("/components_orange_%1.png").arg(mode)));
        shots << shot;

        // A dialog over its window, and a draggable one moved aside.
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(900, 560);
        auto* behind = new QLabel("The window behind the dialog", &window);
        behind->move(20, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* dialog = new CustomDialog(
            QStringLiteral("Confirm Delete"), new QLabel("Are you sure you want to delete 3 item(s)?"),
            {new CustomFilledButton("Cancel", [] {}), new CustomFilledButton("Delete", [] {})},
            CustomDialogFrame::kDefaultContentSpacing, &window);
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // The dialog is a window of its own, so grabbing the window below leaves it out. Its
        // picture is drawn on top by hand, at (0, 0) because the dialog covers its window from the
        // corner on.
        QImage composed = window.grab().toImage();
        {
            QPainter p(&composed);
            p.drawImage(0, 0, dialog->grab().toImage());
        }
        const QRect frameRect = dialog->frame()->geometry();
        // Four pixels in from the left edge at half height: past the outline, but still short of
        // the content, so the plain surface colour is expected there.
        const QPoint insideFrame(frameRect.left() + 4, frameRect.center().y());
        EXPECT_TRUE(composed.save(shotsDir() + QStringLiteral("/dialog_orange_%1.png").arg(mode)));
        dialog->reject();
        // This dialog is not set to delete itself on close, so it is deleted by hand. The frame's
        // place was copied beforehand and is still usable in the checks below.
        delete dialog;
        // Over the barrier the window is dimmed, inside the frame the surface shows.
        EXPECT_LT(composed.pixelColor(5, 5).lightness(),
                  window.grab().toImage().pixelColor(5, 5).lightness());
        EXPECT_EQ(composed.pixelColor(insideFrame).rgb(), currentAppTheme().colors.surface.rgb());
    }
    // Guards the indexing in the next line. Two equal pictures would mean that the change of
    // brightness never reached the components.
    ASSERT_EQ(shots.size(), 2);
    EXPECT_NE(shots[0], shots[1]);
}
