#include "theme_fixture.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/custom_filled_button.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

class DraggableDialogTest : public ComponentTest
{
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        m_window.setGeometry(0, 0, 1920, 1080);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    DraggableDialog* makeDialog(QWidget* body = nullptr)
    {
        if (!body) {
            auto* content = new QLabel(QStringLiteral("Job settings"));
            content->setFixedSize(800, 500);
            body = new CustomDialogFrame(new QLabel(QStringLiteral("Add Job")), content);
        }
        auto* dialog = new DraggableDialog(body, 800, 610, &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }

    // Presses on `widget` at `from` and moves the pointer by `by` in two steps (the positions of
    // the moves are taken in the dialog, which does not move).
    static void drag(QWidget* widget, QPoint from, QPoint by)
    {
        QWidget* dialog = widget->window();
        const QPoint start = widget->mapTo(dialog, from);
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(dialog, start + by / 2);
        QTest::mouseMove(dialog, start + by);
        QTest::mouseRelease(dialog, Qt::LeftButton, {}, start + by);
    }

    QWidget m_window;
};

} // namespace

TEST_F(DraggableDialogTest, FirstShownAtTheComputedPlace)
{
    DraggableDialog* dialog = makeDialog();
    EXPECT_FALSE(dialog->placed());
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(dialog->placed());
    EXPECT_EQ(dialog->position(), QPointF(490, 125));
    EXPECT_EQ(dialog->child()->pos(), QPoint(490, 125));
    dialog->reject();
}

TEST_F(DraggableDialogTest, DragMovesByThePointerAndKeepsTheCloseMarkInTheWindow)
{
    DraggableDialog* dialog = makeDialog();
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QWidget* child = dialog->child();
    const int width = child->width();

    // A drag that starts on the child's text (which takes no clicks) moves the dialog.
    drag(child, QPoint(300, 300), QPoint(40, -30));
    EXPECT_EQ(dialog->position(), QPointF(530, 95));
    EXPECT_EQ(child->pos(), QPoint(530, 95));

    // Far to the left: partly out of the window, its right part with the close mark still in.
    drag(child, QPoint(width - 100, 100), QPoint(-1500, 0));
    EXPECT_EQ(dialog->position(), QPointF(DraggableDialog::kKeptInView - width, 95));
    EXPECT_EQ(child->pos(), QPoint(DraggableDialog::kKeptInView - width, 95));
    EXPECT_TRUE(dialog->isVisible());
    // Far up, right and down: the top and the right edge stay inside, a strip stays in view.
    drag(child, QPoint(width - 100, 100), QPoint(0, -500));
    EXPECT_EQ(dialog->position().y(), 0);
    drag(child, QPoint(width - 100, 100), QPoint(3000, 0));
    EXPECT_EQ(dialog->position().x(), 1920 - width);
    drag(child, QPoint(width - 100, 100), QPoint(0, 3000));
    EXPECT_EQ(dialog->position().y(), 1080 - DraggableDialog::kKeptInView);

    // A resize of the window keeps the position.
    const QPointF kept = dialog->position();
    m_window.resize(1280, 720);
    QApplication::processEvents();
    EXPECT_EQ(dialog->position(), kept);
    dialog->reject();
}

TEST_F(DraggableDialogTest, ClickOnTheBarrierCancelsButADragDoesNot)
{
    DraggableDialog* dialog = makeDialog();
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    drag(dialog->child(), QPoint(50, 50), QPoint(10, 10));
    EXPECT_EQ(finished.count(), 0);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
}

TEST_F(DraggableDialogTest, ButtonsInsideStillTakeTheirClicks)
{
    int pressed = 0;
    auto* button = new CustomFilledButton(QStringLiteral("Save"), [&pressed] { ++pressed; });
    auto* body = new CustomDialogFrame(new QLabel(QStringLiteral("Add Job")), new QLabel("x"), {button});
    DraggableDialog* dialog = makeDialog(body);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const QPointF before = dialog->position();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(dialog->position(), before);
    dialog->reject();
}

TEST_F(DraggableDialogTest, ReopeningPlacesItAgain)
{
    DraggableDialog* first = makeDialog();
    first->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    drag(first->child(), QPoint(50, 50), QPoint(200, 0));
    EXPECT_EQ(first->position(), QPointF(690, 125));
    first->reject();
    DraggableDialog* second = makeDialog();
    second->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    EXPECT_EQ(second->position(), QPointF(490, 125));
    second->reject();
}

TEST_F(DraggableDialogTest, FirstShownInsideAWindowTooSmallForItsPlace)
{
    // The computed place is above the window's top when the child and its margin are taller
    // than the window: the child moves down into it, keeping its size.
    m_window.setGeometry(0, 0, 1280, 800);
    QApplication::processEvents();
    auto* child = new QWidget;
    child->setFixedSize(800, 650);
    auto* dialog = new DraggableDialog(child, 800, 650, &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QApplication::processEvents();
    EXPECT_EQ(dialog->position(), QPointF(170, -35)); // where the formula puts it
    EXPECT_EQ(child->size(), QSize(800, 650));
    EXPECT_EQ(child->pos(), QPoint(170, 0));
    dialog->reject();

    // Taller than the window: it gives way to the window's height and stands at its top.
    m_window.setGeometry(0, 0, 1280, 600);
    QApplication::processEvents();
    child = new QWidget;
    child->setFixedSize(800, 650);
    dialog = new DraggableDialog(child, 800, 650, &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QApplication::processEvents();
    EXPECT_TRUE(dialog->rect().contains(child->geometry()))
        << child->geometry().y() << " " << child->geometry().height();
    EXPECT_EQ(child->width(), 800);
    EXPECT_EQ(child->y(), 0);
    dialog->reject();
}
