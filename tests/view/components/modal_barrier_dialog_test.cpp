#include "support/async.h"
#include "theme_fixture.h"
#include "view/components/custom_dialog.h"
#include "view/components/modal_barrier_dialog.h"
#include "view/dlg_util.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr const char* kStackingTest =
    "ModalBarrierDialogTest.TheNewestDialogStandsAboveTheOthersAndTakesTheInput";
// What an X server and its window manager do comes back a while later; on a busy machine, much
// later.
constexpr int kServerBoundMs = 30000;

class ModalBarrierDialogTest : public ComponentTest
{
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        m_window.setObjectName(QStringLiteral("main window"));
        m_window.resize(900, 650);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, kServerBoundMs));
        setScaffoldContext(&m_window);
    }
    void TearDown() override
    {
        for (ModalBarrierDialog* dialog : ModalBarrierDialog::openDialogs())
            dialog->done(QDialog::Rejected);
        setScaffoldContext(nullptr);
        ComponentTest::TearDown();
    }

    // The newest visible dialog that shows `text`.
    static CustomDialog* dialogWith(const QString& text)
    {
        CustomDialog* found = nullptr;
        waitUntil(
            [&] {
                for (ModalBarrierDialog* dialog : ModalBarrierDialog::openDialogs())
                    for (QLabel* label : dialog->findChildren<QLabel*>())
                        if (dialog->isVisible() && label->text() == text)
                            found = qobject_cast<CustomDialog*>(dialog);
                return found != nullptr;
            },
            kServerBoundMs);
        return found;
    }

    // `top` takes the input and stands above every dialog of `below`; on an X server also where
    // the server draws it.
    static void expectOnTop(QDialog* top, const QList<QDialog*>& below = {})
    {
        ASSERT_TRUE(top);
        // On an X server the activations of this turn come back from the server a little later.
        QTest::qWait(150);
        EXPECT_TRUE(waitUntil(
            [&] { return QApplication::activeWindow() == top && QApplication::activeModalWidget() == top; },
            kServerBoundMs))
            << "active: "
            << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName())
                                             : "none")
            << ", modal: "
            << (QApplication::activeModalWidget()
                    ? qPrintable(QApplication::activeModalWidget()->objectName())
                    : "none");
        const QList<ModalBarrierDialog*> open = ModalBarrierDialog::openDialogs();
        ASSERT_FALSE(open.isEmpty());
        EXPECT_EQ(open.last(), top);
        for (QDialog* other : below) {
            EXPECT_TRUE(open.contains(other));
            EXPECT_LT(open.indexOf(static_cast<ModalBarrierDialog*>(other)),
                      open.indexOf(static_cast<ModalBarrierDialog*>(top)));
        }
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // The window the server has on top where the dialog's panel is.
            auto* panel = static_cast<ModalBarrierDialog*>(top)->panel();
            const QPoint centre = panel->mapToGlobal(panel->rect().center());
            EXPECT_TRUE(waitUntil([&] { return QApplication::topLevelAt(centre) == top; }, kServerBoundMs))
                << "on top: "
                << (QApplication::topLevelAt(centre)
                        ? qPrintable(QApplication::topLevelAt(centre)->objectName())
                        : "none");
        }
    }

    static QPushButton* button(QDialog* dialog, const QString& text)
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    QWidget m_window;
};

} // namespace

TEST_F(ModalBarrierDialogTest, TheNewestDialogStandsAboveTheOthersAndTakesTheInput)
{
    // A manager open on the main window.
    auto* close = new QPushButton(QStringLiteral("Close"));
    ModalBarrierDialog::markDefaultButton(close);
    QPointer<CustomDialog> manager =
        new CustomDialog(QStringLiteral("Manager"), new QLabel(QStringLiteral("Current mounts")), {close},
                         CustomDialogFrame::kDefaultContentSpacing, &m_window);
    manager->setObjectName(QStringLiteral("manager"));
    QObject::connect(close, &QPushButton::clicked, manager, &QDialog::reject);
    manager->open();
    expectOnTop(manager);

    // Its question, asked on the main window: over the manager, with the keys and the pointer.
    auto asking = showConfirmDialog(QStringLiteral("Unmount every mount?"), QStringLiteral("Unmount all"),
                                    QStringLiteral("Unmount all"));
    QPointer<CustomDialog> confirm = dialogWith(QStringLiteral("Unmount every mount?"));
    ASSERT_TRUE(confirm);
    confirm->setObjectName(QStringLiteral("confirm"));
    expectOnTop(confirm, {manager});
    // The main window brought forward (a click on it, Show Window) changes nothing of that.
    m_window.activateWindow();
    expectOnTop(confirm, {manager});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(runTask(std::move(asking)));
    // The input goes back to the manager.
    expectOnTop(manager);

    // A notice on the manager, then an alert on the main window: the alert is the newest.
    QPointer<CustomDialog> notice = showAlertDialog(QStringLiteral("Close"), QStringLiteral("Job started"),
                                                    manager, QStringLiteral("Job started"));
    notice->setObjectName(QStringLiteral("notice"));
    expectOnTop(notice, {manager});
    QPointer<CustomDialog> alert =
        showRichTextDialog(&m_window, {TextSpan{QStringLiteral("Error: refused")}});
    alert->setObjectName(QStringLiteral("alert"));
    expectOnTop(alert, {manager, notice});
    manager->activateWindow();
    m_window.activateWindow();
    expectOnTop(alert, {manager, notice});

    // Answered by the pointer, one after the other, each giving the input to the one below.
    QPushButton* ok = button(alert, QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !alert; }, kServerBoundMs));
    expectOnTop(notice, {manager});
    QTest::mouseClick(button(notice, QStringLiteral("Close")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !notice; }, kServerBoundMs));
    expectOnTop(manager);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !manager->isVisible(); }, kServerBoundMs));
    EXPECT_FALSE(ModalBarrierDialog::openDialogs().contains(manager.data()));
    delete manager;
}

// The same on a real X server, where the program's own raise order decides what the user sees:
// without a window manager and under twm (which, like Windows, leaves the order to the program).
TEST_F(ModalBarrierDialogTest, OnAnXServerTheNewestDialogIsTheOneDrawnOnTop)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "already on an X server";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no Xvfb on this machine";
    const QString twm = QStandardPaths::findExecutable(QStringLiteral("twm"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString twmrc = dir.filePath(QStringLiteral("twmrc"));
    {
        QFile file(twmrc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Windows go where they ask, without a click to place them.
        file.write("RandomPlacement\nUsePPosition \"on\"\n");
    }
    QStringList managers{QString()};
    if (!twm.isEmpty())
        managers << twm;
    for (const QString& windowManager : managers) {
        SCOPED_TRACE(windowManager.isEmpty() ? "no window manager" : "twm");
        QProcess server;
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        ASSERT_TRUE(server.waitForStarted(kServerBoundMs));
        QByteArray number;
        ASSERT_TRUE(waitUntil(
            [&] {
                number += server.readAllStandardOutput();
                return number.contains('\n');
            },
            kServerBoundMs));
        const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess wm;
        if (!windowManager.isEmpty()) {
            wm.setProcessEnvironment(env);
            wm.start(windowManager, {QStringLiteral("-f"), twmrc});
            ASSERT_TRUE(wm.waitForStarted(kServerBoundMs));
            QTest::qWait(300);
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + QLatin1String(kStackingTest)});
        ASSERT_TRUE(child.waitForStarted(kServerBoundMs));
        const bool ended = child.waitForFinished(240000);
        const QByteArray output = child.readAll();
        EXPECT_TRUE(ended);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        if (child.state() != QProcess::NotRunning)
            child.kill();
        if (wm.state() != QProcess::NotRunning) {
            wm.terminate();
            wm.waitForFinished(3000);
        }
        server.terminate();
        server.waitForFinished(5000);
    }
}
