/*
 * Opens modal dialogs over a shown window and drives them with real mouse and key events, then
 * checks how they end, where they lie and which button a key presses. Outcomes are read from a spy
 * on the finished signal, attached before the event that should end the dialog. Most tests build
 * their dialog through the fixture, with its window as the parent. The window's size matters too:
 * the dialog follows it, and the frame has to fit inside.
 */
#include "theme_fixture.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Gives each test a shown window of 1000 by 700 to open dialogs over. The window is exposed before
// a test begins, so its geometry can be compared with the dialog's.
class CustomDialogTest : public ComponentTest
{
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        m_window.resize(1000, 700);
        m_window.move(50, 40);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // The dialog deletes itself once closed, so a test must not use the pointer after closing it
    // and letting events run. A test that needs it longer has to switch the attribute off and
    // delete it.
    CustomDialog* makeDialog(QList<QWidget*> actions = {})
    {
        auto* dialog =
            new CustomDialog(QStringLiteral("Delete 3 items."), new QLabel(QStringLiteral("Sure?")), actions,
                             CustomDialogFrame::kDefaultContentSpacing, &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }

    QWidget m_window;
};

} // namespace

TEST_F(CustomDialogTest, CoversItsWindowWithTheFrameCentred)
{
    CustomDialog* dialog = makeDialog();
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->geometry(), m_window.geometry());
    const QRect frame = dialog->frame()->geometry();
    // One pixel of slack is needed because QRect::center rounds down: a frame 400 wide at x 300 in
    // a dialog 1000 wide has its centre at 499, while half the width is 500.
    EXPECT_NEAR(frame.center().x(), dialog->width() / 2, 1);
    EXPECT_NEAR(frame.center().y(), dialog->height() / 2, 1);
    // The window growing keeps the dialog over all of it.
    m_window.resize(1200, 800);
    QApplication::processEvents();
    EXPECT_EQ(dialog->geometry(), m_window.geometry());
    dialog->reject();
}

TEST_F(CustomDialogTest, ClickOutsideCancelsAndClickInsideDoesNot)
{
    CustomDialog* dialog = makeDialog();
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    // The point is in the frame's own coordinates, so this click lands inside the frame. The one
    // further down is in the dialog's, near its corner and far from the centred frame, so it hits
    // the barrier.
    QTest::mouseClick(dialog->frame(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(dialog->isVisible());

    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    // An ASSERT, because the next line reads the first entry of the spy, which must exist.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
}

TEST_F(CustomDialogTest, BarrierThatIsNotDismissibleKeepsTheDialogOpen)
{
    CustomDialog* dialog = makeDialog();
    dialog->setBarrierDismissible(false);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Tries both ways by which a user cancels an ordinary dialog, the click beside the frame and
    // Escape; neither may end this one.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(dialog->isVisible());
    // The caller still closes it.
    dialog->accept();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
}

TEST_F(CustomDialogTest, EscapeCancelsAndAnActionReportsItsOutcome)
{
    CustomDialog* first = makeDialog();
    QSignalSpy firstFinished(first, &QDialog::finished);
    first->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    QTest::keyClick(first, Qt::Key_Escape);
    ASSERT_EQ(firstFinished.count(), 1);
    EXPECT_EQ(firstFinished.at(0).at(0).toInt(), QDialog::Rejected);

    CustomDialog* dialog = nullptr;
    // The button has to exist before the dialog that takes it, so the lambda captures the pointer
    // by reference and finds it filled in by the time of the click. The result 7 differs from both
    // Rejected (0) and Accepted (1), so it can only come from this action.
    auto* proceed = new CustomFilledButton(QStringLiteral("Delete"), [&dialog] { dialog->done(7); });
    dialog = makeDialog({proceed});
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(proceed, Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 7);
}

TEST_F(CustomDialogTest, FrameInsetsActionRowAndColours)
{
    CustomDialogFrame withoutActions(new QLabel("T"), new QLabel("C"));
    EXPECT_EQ(withoutActions.actionRow(), nullptr);
    // The side insets stay at 28, while top and bottom follow the content spacing: 25 when none is
    // given, 10 in the frame built next.
    EXPECT_EQ(withoutActions.contentArea()->layout()->contentsMargins(), QMargins(28, 25, 28, 25));

    CustomDialogFrame compare(new QLabel("T"), new QLabel("C"), {new QLabel("A")}, 10);
    ASSERT_NE(compare.actionRow(), nullptr);
    EXPECT_EQ(compare.contentArea()->layout()->contentsMargins(), QMargins(28, 10, 28, 10));

    auto* title = CustomDialogFrame::makeTitleLabel("Title");
    CustomDialogFrame frame(title, new QLabel("C"));
    frame.resize(400, 200);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), colors().onSecondary);
    // QFontInfo tells the size of the font really in use, not just the one asked for.
    EXPECT_EQ(QFontInfo(title->font()).pixelSize(), 25);
    // The outline is drawn in primary over the surface.
    const QImage image = frame.grab().toImage();
    // With the frame at 400 by 200, x 200 is the middle of the top edge, clear of the corners; y
    // 100 is well inside, on the surface.
    EXPECT_EQ(image.pixelColor(200, 0).rgb(), colors().primary.rgb());
    EXPECT_EQ(image.pixelColor(200, 100).rgb(), colors().surface.rgb());

    // The same title and frame are checked again without being rebuilt, so widgets that already
    // exist have to follow a change of theme.
    useTheme(kOrangeThemeColor, Brightness::dark);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), colors().onSecondary);
    EXPECT_EQ(frame.grab().toImage().pixelColor(200, 100).rgb(), QColor::fromRgb(0xFF424242).rgb());
}

TEST_F(CustomDialogTest, AFrameLargerThanItsWindowGivesWayAndGetsItsSizeBackWithRoom)
{
    // A content of a fixed size that is wider and taller than the window.
    auto* content = new QLabel(QStringLiteral("Compare"));
    // Larger than the window's 1000 by 700 in both directions, so the fixed size has to give way
    // in width and in height.
    content->setFixedSize(1280, 720);
    auto* dialog =
        new CustomDialog(QStringLiteral("Folder compare"), content, {new QPushButton(QStringLiteral("Stop"))},
                         CustomDialogFrame::kDefaultContentSpacing, &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QApplication::processEvents();
    const QRect area = dialog->rect();
    EXPECT_TRUE(area.contains(dialog->frame()->geometry()))
        << dialog->frame()->geometry().width() << "x" << dialog->frame()->geometry().height();
    EXPECT_LT(content->width(), 1280);
    EXPECT_LT(content->height(), 720);
    // Its action row stays inside too.
    auto* stop = dialog->findChild<QPushButton*>();
    EXPECT_TRUE(area.contains(QRect(stop->mapTo(dialog, QPoint(0, 0)), stop->size())));

    // With room enough it has its own size again, centred.
    m_window.resize(1600, 1000);
    // The second round handles events that were posted while the first one ran, so the new layout
    // has settled before the sizes are compared.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(content->size(), QSize(1280, 720));
    const QRect frame = dialog->frame()->geometry();
    EXPECT_TRUE(dialog->rect().contains(frame));
    EXPECT_NEAR(frame.center().x(), dialog->width() / 2, 1);
    dialog->reject();
}

// Runs each case with both kinds of button. Every round builds a new dialog, sends Return to
// whichever widget has the focus, and compares the names of the buttons clicked.
TEST_F(CustomDialogTest, ReturnPressesTheMarkedButtonFromAFieldAndTheFocusedButtonOtherwise)
{
    struct Case
    {
        const char* name;
        bool withField;        // a text field before the buttons
        bool tabToCancel;      // the user moves the focus onto Cancel first
        bool fieldKeepsReturn; // the field's Return does its own work
        const char* pressed;   // the button Return presses, or "" for none
    };
    const Case cases[] = {
        {"from the field", true, false, false, "save"},
        {"no field: the focus starts on the marked button", false, false, false, "save"},
        {"the focused other button", false, true, false, "cancel"},
        {"a field that keeps Return", true, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool filled : {false, true}) {
            SCOPED_TRACE(filled ? "shared buttons" : "push buttons");
            QStringList presses;
            const auto make = [&](const QString& name) -> QAbstractButton* {
                QAbstractButton* b = filled
                                         ? static_cast<QAbstractButton*>(new CustomFilledButton(name, [] {}))
                                         : new QPushButton(name);
                b->setObjectName(name);
                // The names are collected in a list that lives for one round. The button is also
                // the context object, so the connection goes away with it.
                QObject::connect(b, &QAbstractButton::clicked, b, [&presses, name] { presses << name; });
                return b;
            };
            // Cancel comes first in the row, so when the focus starts on Save it is due to the
            // mark and not to the order.
            QAbstractButton* cancel = make(QStringLiteral("cancel"));
            QAbstractButton* save = make(QStringLiteral("save"));
            ModalBarrierDialog::markDefaultButton(save);
            QWidget* content = c.withField ? static_cast<QWidget*>(new QLineEdit) : new QLabel("Sure?");
            if (c.fieldKeepsReturn)
                ModalBarrierDialog::keepReturnKey(content);
            auto* dialog = new CustomDialog(QStringLiteral("Job Name"), content, {cancel, save},
                                            CustomDialogFrame::kDefaultContentSpacing, &m_window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The dialog deletes itself on close, and one case closes it early. The guarded
            // pointer turns null then, so the clean-up below can tell whether there is still
            // something to reject.
            QPointer<CustomDialog> guard(dialog);
            dialog->open();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            // The key below is sent to the focus widget, so there has to be one. An active window
            // is awaited above, not just an exposed one, because the focus depends on it.
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 1000));
            EXPECT_EQ(dialog->defaultButton(), save);
            EXPECT_EQ(QApplication::focusWidget(), c.withField ? content : save);
            if (c.tabToCancel)
                cancel->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(presses, c.pressed[0] ? QStringList{QString::fromLatin1(c.pressed)} : QStringList{});
            // Enter on the keypad does the same; Escape still cancels.
            presses.clear();
            if (!c.pressed[0]) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QApplication::processEvents();
                // Passes when the dialog is merely hidden as well as when it has already been
                // deleted.
                EXPECT_FALSE(guard && guard->isVisible());
            }
            if (guard)
                guard->reject();
            // Lets the closing finish before the next round opens another modal dialog over the
            // same window.
            QApplication::processEvents();
        }
    }
}

TEST_F(CustomDialogTest, OfTwoMarkedButtonsTheShownOneCountsAndADisabledOneIsNotPressed)
{
    int next = 0;
    int saved = 0;
    auto* nextButton = new CustomFilledButton(QStringLiteral("Next"), [&next] { ++next; });
    auto* saveButton = new CustomFilledButton(QStringLiteral("Save"), [&saved] { ++saved; });
    ModalBarrierDialog::markDefaultButton(nextButton);
    ModalBarrierDialog::markDefaultButton(saveButton);
    // A child hidden explicitly stays hidden when its parent is shown, so only Next is visible
    // once the dialog opens, although both are marked.
    saveButton->hide();
    CustomDialog* dialog = makeDialog({nextButton, saveButton});
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Enter);
    EXPECT_EQ(next, 1);
    // The last step: Save takes Next's place.
    nextButton->hide();
    // The dialog is already open here, so the button must be chosen at the key press and not once
    // on opening.
    saveButton->show();
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(saved, 1);
    // Without an action Save no longer responds. Return must neither run it again nor fall back on
    // the hidden Next, so both counts stay at 1.
    saveButton->setAction({});
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(next, 1);
    dialog->reject();
}

TEST_F(CustomDialogTest, HidingTheWindowHidesItsDialogAndShowingItBringsTheDialogBackOnTop)
{
    CustomDialog* dialog = makeDialog({new CustomFilledButton(QStringLiteral("OK"), [] {})});
    // The dialog is hidden and shown several times and still looked at after it has ended, so it
    // must not delete itself; the test does that at the end.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    m_window.hide();
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    // Hiding along with the window is not an outcome: whoever waits for the dialog must not be
    // told that it finished.
    EXPECT_EQ(finished.count(), 0);

    // Shown again (and raised, as the tray's Show Window does): the dialog comes back over it.
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    // Waits instead of checking at once, since the dialog may come back only after the window's
    // own show has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 2000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_EQ(QApplication::activeWindow(), dialog);
    EXPECT_TRUE(dialog->isModal());

    // A dialog that ended while hidden stays ended.
    m_window.hide();
    QApplication::processEvents();
    // Ending it while hidden still has to report once, and it must also cancel the return that
    // showing the window would bring.
    dialog->reject();
    ASSERT_EQ(finished.count(), 1);
    m_window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // That something does not happen can only be checked after giving it time, so a late return of
    // the dialog gets 50 ms to show itself.
    QTest::qWait(50);
    EXPECT_FALSE(dialog->isVisible());
    delete dialog;
}
