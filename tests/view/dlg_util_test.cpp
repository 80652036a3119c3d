/*
 * Opens the confirm, alert, loading and rich-text dialogs on a real, shown host widget and checks
 * their answers, callbacks, colours and sizes. The confirm helper returns a task instead of the
 * dialog, so those tests start the task, look the dialog up under the host, act on it, and only
 * then take the answer. The other helpers return the dialog itself. The fixture registers the host
 * as scaffold context because the confirm calls name no parent.
 */
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/async.h"
#include "view/components/custom_dialog.h"
#include "view/dlg_util.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Polls for up to 2000 ms and returns null if no dialog shows by then, hence the assertion at the
// call sites. Hidden dialogs are skipped, since one already closed may still be a child of the
// host. With several visible, the last in child order wins.
CustomDialog* openDialog(QWidget& host)
{
    CustomDialog* found = nullptr;
    waitUntil(
        [&] {
            for (auto* d : host.findChildren<CustomDialog*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        },
        2000);
    return found;
}

class DlgUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(900, 700);
        host.show();
        setScaffoldContext(&host);
    }
    // The context is a bare pointer to a member of this fixture, so it is cleared before the host
    // is destroyed.
    void TearDown() override { setScaffoldContext(nullptr); }
    QWidget host;
};

} // namespace

TEST_F(DlgUtilTest, ConfirmAnswersTrueOnlyForProceed)
{
    struct Case
    {
        const char* how;
        bool expected;
    };
    // One round per way out of the dialog: only the proceed button gives true, while the close
    // button and a click in the corner at (3, 3) both give false.
    for (const Case& c : {Case{"proceed", true}, Case{"close", false}, Case{"outside", false}}) {
        auto task = showConfirmDialog(QStringLiteral("Sure?"));
        CustomDialog* dialog = openDialog(host);
        ASSERT_TRUE(dialog) << c.how;
        const QString how = QString::fromLatin1(c.how);
        if (how == QLatin1String("proceed"))
            dialog->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))->click();
        else if (how == QLatin1String("close"))
            dialog->findChild<QToolButton*>(QStringLiteral("confirmCloseButton"))->click();
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3)); // on the barrier
        // The task is run to its end after the click; run before it, it would wait for an answer
        // nobody gives.
        EXPECT_EQ(runTask(std::move(task)), c.expected) << c.how;
        // Gives the events left over from closing a chance to run before the next round opens its
        // dialog.
        QTest::qWait(20);
    }
}

TEST_F(DlgUtilTest, ConfirmAnswersAlsoWhenTheClosedDialogIsDeletedAtOnce)
{
    // At the program's top level the closed dialog's deferred deletion runs before queued
    // signals; the answer must still arrive.
    bool answered = false;
    bool answer = false;
    // The coroutine reads its captures through this closure after each suspension, so the lambda
    // is kept in a named variable that outlives the task. The flag is set after the answer, so
    // once answered is true the answer is valid.
    auto ask = [&]() -> QCoro::Task<void> {
        answer = co_await showConfirmDialog(QStringLiteral("Sure?"));
        answered = true;
    };
    auto task = ask();
    CustomDialog* dialog = openDialog(host);
    ASSERT_TRUE(dialog);
    // Taken before the click, because a QPointer turns null by itself when its object is
    // destroyed, while the plain pointer would dangle.
    QPointer<CustomDialog> watched(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))->click();
    // With a null receiver and this event type, only pending deletions are delivered, for all
    // objects of the thread. Other posted events stay queued, which produces the order described
    // above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitUntil([&] { return answered; }, 2000));
    EXPECT_TRUE(answer);
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }, 2000)); // and it is not kept
}

TEST_F(DlgUtilTest, ConfirmWithoutCloseButtonHasNoIcon)
{
    auto task =
        showConfirmDialog(QStringLiteral("Sure?"), QStringLiteral("Title"), QStringLiteral("Go"), false);
    CustomDialog* dialog = openDialog(host);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<QToolButton*>(QStringLiteral("confirmCloseButton")));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))->text(),
              QStringLiteral("Go"));
    // Rejecting in code stands in for the missing close button and counts as false; it also lets
    // the task finish.
    dialog->reject();
    EXPECT_FALSE(runTask(std::move(task)));
}

TEST_F(DlgUtilTest, AlertRunsItsCallbackOnlyFromTheButton)
{
    int calls = 0;
    CustomDialog* dialog = showAlertDialog(QStringLiteral("OK"), QStringLiteral("m"), &host,
                                           QStringLiteral("t"), [&] { ++calls; });
    // Only the counter is checked after this click, not whether the dialog closed.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(20);
    EXPECT_EQ(calls, 0);
    dialog = showAlertDialog(QStringLiteral("OK"), QStringLiteral("m"), &host, QStringLiteral("t"),
                             [&] { ++calls; });
    dialog->findChild<QPushButton*>()->click();
    // There is no wait between click and check, so the callback has to run within click() itself.
    // Exactly 1 also shows that the first dialog added nothing late.
    EXPECT_EQ(calls, 1);
    // Without a callback the button only closes.
    dialog = showAlertDialog(QStringLiteral("OK"), QStringLiteral("m"), &host, QStringLiteral("t"));
    QPointer<CustomDialog> watched(dialog);
    dialog->findChild<QPushButton*>()->click();
    // Closed can mean hidden or already deleted. The null test comes first so that a deleted
    // dialog is never dereferenced.
    EXPECT_TRUE(waitUntil([&] { return watched.isNull() || !watched->isVisible(); }));
}

TEST_F(DlgUtilTest, LoadingDialogIgnoresAClickOutside)
{
    CustomDialog* dialog = showLoadingDialog(&host);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(20);
    EXPECT_TRUE(dialog->isVisible());
    // The click left the dialog open, so the test closes it itself.
    dialog->accept();
}

TEST_F(DlgUtilTest, TheConfirmCloseMarkStandsOutInBothThemes)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        // The theme is set before the dialog opens, so that the icon is made under the brightness
        // being tested.
        appThemeProvider().setState(createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English)));
        auto task = showConfirmDialog(QStringLiteral("Restore?"), QStringLiteral("Restore Settings"));
        CustomDialog* dialog = openDialog(host);
        ASSERT_TRUE(dialog);
        auto* close = dialog->findChild<QToolButton*>(QStringLiteral("confirmCloseButton"));
        ASSERT_TRUE(close);
        // The mark's strokes against the dialog's ground.
        const QImage mark = close->icon().pixmap(20, 20).toImage();
        const int ground = qGray(currentAppTheme().dialogColor.rgb());
        int strokes = 0;
        int contrast = 0;
        // Counts the nearly opaque pixels and keeps the largest grey difference from the ground.
        // Soft edges with an alpha of 200 or less are left out because their colour is blended. On
        // a ground of 255, a stroke of grey 100 gives 155 and passes, while grey 150 gives 105 and
        // fails.
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x)
                if (qAlpha(mark.pixel(x, y)) > 200) {
                    ++strokes;
                    contrast = std::max(contrast, std::abs(qGray(mark.pixel(x, y)) - ground));
                }
        EXPECT_GT(strokes, 10) << int(brightness);
        EXPECT_GT(contrast, 120) << int(brightness);
        close->click();
        EXPECT_FALSE(runTask(std::move(task)));
        QTest::qWait(20);
    }
    // The theme provider is shared and the loop ends on dark, so light is put back for whatever
    // runs next.
    appThemeProvider().setState(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English)));
}

// A message of the engine's whole usage text stays inside the window: it scrolls, and the
// button stays in reach.
TEST_F(DlgUtilTest, ALongMessageScrollsInsideTheWindowWithItsButtonInReach)
{
    // 400 lines cannot fit a host 700 pixels high: even at 10 pixels each they need 4000.
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("--flag-%1 string   what the flag does, in a line of its own").arg(i);
    const std::function<CustomDialog*()> openers[] = {
        [&] { return showRichTextDialog(&host, {TextSpan{lines.join('\n')}}); },
        [&] { return showAlertDialog(QStringLiteral("OK"), lines.join('\n'), &host, QStringLiteral("t")); },
    };
    for (const auto& open : openers) {
        CustomDialog* dialog = open();
        // Visibility alone is not enough, as the geometry checked below means something only once
        // the frame has been given a height.
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible() && dialog->frame()->height() > 0; }));
        const QRect inside = dialog->rect();
        EXPECT_TRUE(inside.contains(dialog->frame()->geometry())) << dialog->frame()->height();
        QPushButton* ok = dialog->findChild<QPushButton*>();
        ASSERT_TRUE(ok);
        // The button's own position is relative to its parent widget, so its corner is mapped into
        // the dialog's coordinates before the comparison.
        EXPECT_TRUE(inside.contains(QRect(ok->mapTo(dialog, QPoint(0, 0)), ok->size())));
        auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("messageScroll"));
        ASSERT_TRUE(area);
        // A scroll bar has a maximum above 0 only when the content is taller than the visible
        // area; the short message below therefore expects exactly 0.
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        dialog->accept();
    }
    // A short one is shown whole, without a bar.
    CustomDialog* dialog = showRichTextDialog(&host, {TextSpan{QStringLiteral("short")}});
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("messageScroll"));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    dialog->accept();
}
