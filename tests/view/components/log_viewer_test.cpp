#include "view/components/log_viewer.h"

#include "controller/connection_controller.h"
#include "controller/task_scheduler.h"
#include "controller/window_messages/comm_server.h"
#include "db/job.h"
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/async.h"
#include "support/filter_heavy_config.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "util/dprint.h"
#include "util/global.h"
#include "util/process_role.h"
#include "util/talker.h"
#include "view/components/custom_dialog.h"
#include "view/components/theme_apply.h"
#include "view/log_dlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMap>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The longest time the event loop stood still while it runs: a timer ticks every 20 ms and
// every tick notes how long ago the previous one came.
class StallMeter
{
public:
    StallMeter()
    {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    qint64 longestMs() const { return qMax(m_longest, m_clock.elapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Noon on a weekday, for ever: no scheduled minute comes while a test runs.
class FixedClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 4), QTime(12, 7, 30)); }
};

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Local programs without the key, on their own thread: `clients` connections each write `line`
// up to `lines` times, within `budget`, until the server closes them; then one connection
// writes 3 MB at once. Returns the number of connections made.
int flood(int port, int clients, const QByteArray& line, int lines, std::chrono::milliseconds budget)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<int> open;
    int made = 0;
    for (int i = 0; i < clients; ++i) {
        const int fd = connectTo(port);
        if (fd >= 0) {
            open.push_back(fd);
            ++made;
        }
    }
    for (int round = 0; round < lines && !open.empty() && clock.elapsed() < budget.count(); ++round) {
        for (auto it = open.begin(); it != open.end();) {
            const ssize_t sent = ::send(*it, line.constData(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                ::close(*it);
                it = open.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (int fd : open)
        ::close(fd);
    const int big = connectTo(port);
    if (big >= 0) {
        ++made;
        const QByteArray bytes(3 * 1024 * 1024, 'x');
        qsizetype offset = 0;
        while (offset < bytes.size() && clock.elapsed() < budget.count() + 5000) {
            const ssize_t sent = ::send(big, bytes.constData() + offset, bytes.size() - offset, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            offset += sent;
        }
        ::close(big);
    }
    return made;
}

class LogViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedPort = commPort();
        Global::talker().clear();
    }
    void TearDown() override
    {
        commPort() = m_savedPort;
        Global::talker().clear();
    }
    QString lastShown(LogViewer& viewer) const
    {
        const auto* text = viewer.findChild<QPlainTextEdit*>();
        return text ? text->document()->lastBlock().text() : QString();
    }

    TempPreferences m_prefs;
    int m_savedPort = 0;
};

} // namespace

TEST_F(LogViewerTest, EntriesArrivingOneByOneIntoAFullViewerCostLittleAndTheNewestStay)
{
    const QString wrapped = QStringLiteral("a message long enough to wrap in the viewer ").repeated(6);
    for (int i = 0; i < Talker::kHistorySize; ++i)
        appLogInfo(QStringLiteral("old %1 ").arg(i) + wrapped);
    // Hidden, as the start-up console's viewer is behind the main view.
    LogViewer viewer;
    viewer.resize(800, 600);
    EXPECT_EQ(viewer.entryCount(), Talker::kHistorySize);

    // Each entry comes in its own pass of the event loop, as log lines of a busy program do.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 2000; ++i) {
        appLogWarning(QStringLiteral("new %1 ").arg(i) + wrapped);
        QCoreApplication::processEvents();
    }
    // Laid out again for every entry, this took minutes; the bound leaves room for a busy machine.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(viewer.entryCount(), Talker::kHistorySize);
    EXPECT_TRUE(lastShown(viewer).contains(QStringLiteral("new 1999 "))) << lastShown(viewer).toStdString();

    // The level filter shows the kept entries of one level.
    appLogError(QStringLiteral("the only error"));
    viewer.findChild<QComboBox*>()->setCurrentText(QStringLiteral("error"));
    EXPECT_EQ(viewer.entryCount(), 1);
    EXPECT_TRUE(lastShown(viewer).endsWith(QStringLiteral("the only error")));
}

// The Application Log shows the logger's entries, not lines of text: after entries of many lines
// each (a failed request's reply, say), it holds the 1,000 newest whole, the oldest of them
// from its first line, and it keeps them whole as new ones come while it is open.
TEST_F(LogViewerTest, TheApplicationLogShowsTheNewestThousandEntriesWhole)
{
    // 17 lines, as the engine's JSON reply to a failed copy is logged.
    const auto entryText = [](int i) {
        QStringList lines{QStringLiteral("entry %1 {").arg(i)};
        for (int line = 1; line < 16; ++line)
            lines << QStringLiteral("  \"field%1\": \"value of entry %2\",").arg(line).arg(i);
        lines << QStringLiteral("} end of entry %1").arg(i);
        return lines.join(QLatin1Char('\n'));
    };
    const auto shownText = [](QWidget* dialog) {
        auto* text = dialog->findChild<QPlainTextEdit*>();
        return text ? text->document()->toPlainText() : QString();
    };
    // Every entry the logger keeps (of one level), each on its own lines, oldest first.
    const auto kept = [](std::optional<LogLevel> level = std::nullopt) {
        QStringList entries;
        for (const LogEntry& entry : Global::talker().history())
            if (!level || entry.level == *level)
                entries << entry.displayText();
        return entries.join(QLatin1Char('\n'));
    };
    for (int i = 0; i < 1100; ++i)
        i % 2 ? appLogError(entryText(i)) : appLogInfo(QStringLiteral("one line %1").arg(i));

    QWidget host;
    host.resize(1000, 900);
    host.show();
    CustomDialog* dialog = openLogView(&host);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QString shown = shownText(dialog);
    ASSERT_EQ(Global::talker().history().size(), size_t(Talker::kHistorySize));
    EXPECT_TRUE(shown.contains(QStringLiteral("| entry 1099 {\n"))) << shown.right(300).toStdString();
    EXPECT_TRUE(shown == kept()) << shown.left(300).toStdString();

    // New entries while it is open push out whole entries.
    for (int i = 1100; i < 1150; ++i)
        appLogError(entryText(i));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shownText(dialog).endsWith(QStringLiteral("end of entry 1149")); }));
    EXPECT_TRUE(shownText(dialog) == kept()) << shownText(dialog).left(300).toStdString();

    // A level shows that level's kept entries, each whole.
    dialog->findChild<QComboBox*>()->setCurrentText(QStringLiteral("error"));
    shown = shownText(dialog);
    EXPECT_GT(shown.count(QStringLiteral("} end of entry ")), 500);
    EXPECT_TRUE(shown == kept(LogLevel::error)) << shown.left(300).toStdString();
    dialog->accept();
}

TEST_F(LogViewerTest, AFloodOfClientsWithoutAKeyLeavesTheWindowAnsweringAndTheLogShort)
{
    LogViewer viewer;
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QString key = generateAuthKey();
    CommServer server(0, key);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    // Every line, and the server's own lines about its clients, which are counted: other parts of
    // the process may log meanwhile (a database opening).
    QStringList logged;
    int clientLines = 0;
    QObject::connect(&Global::talker(), &Talker::entryAdded, &viewer, [&](const LogEntry& entry) {
        logged << entry.message;
        if (entry.message.startsWith(QLatin1String("Client ")) ||
            entry.message.startsWith(QLatin1String("Child ")) ||
            entry.message.contains(QLatin1String("child window")))
            ++clientLines;
    });
    QSignalSpy removed(&server, &CommServer::clientRemoved);

    StallMeter meter;
    std::atomic<int> connections{-1};
    std::thread clients([&] { connections = flood(port, 200, "visible_window_count\n", 100, 8s); });
    const bool floodEnded = waitUntil([&] { return connections.load() >= 0; }, 60000);
    clients.join();
    ASSERT_TRUE(floodEnded);
    EXPECT_GE(connections.load(), 150);
    // Every one of them is closed by the server, soon.
    EXPECT_TRUE(waitUntil([&] { return removed.count() >= connections.load(); }, 3000)) << removed.count();
    // Before, such a flood froze the window for minutes; the bound leaves room for a busy machine.
    EXPECT_LT(meter.longestMs(), 5000);
    EXPECT_LE(clientLines, connections.load());
    for (const QString& message : logged)
        EXPECT_FALSE(message.contains(QStringLiteral("visible_window_count"))) << message.toStdString();

    // A window still gets its answer at once.
    QTcpSocket window;
    window.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(window.waitForConnected(1000));
    QElapsedTimer clock;
    clock.start();
    window.write(QStringLiteral("auth_key:9:%1\nvisible_window_count\n").arg(key).toLatin1());
    QByteArray reply;
    EXPECT_TRUE(waitUntil(
        [&] {
            reply += window.readAll();
            return reply.endsWith('\n');
        },
        5000));
    EXPECT_EQ(reply, QByteArray("1\n"));
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(LogViewerTest, TheLevelListOpensLightOnDarkLikeTheViewer)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyAppTheme(createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English)));
        LogViewer viewer;
        viewer.resize(600, 300);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        auto* levels = viewer.findChild<QComboBox*>();
        ASSERT_TRUE(levels);
        levels->showPopup();
        QAbstractItemView* list = levels->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        const QImage image = list->viewport()->grab().toImage();
        // The colour most pixels have is the list's ground; its entries are white on it.
        QMap<QRgb, int> counts;
        int lightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                ++counts[image.pixel(x, y)];
                lightest = std::max(lightest, qGray(image.pixel(x, y)));
            }
        QRgb ground = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(ground))
                ground = it.key();
        EXPECT_LT(qGray(ground), 80) << int(brightness);
        EXPECT_GT(lightest - qGray(ground), 150) << int(brightness);
        levels->hidePopup();
    }
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English)));
}

TEST_F(LogViewerTest, ReadingTheSchedulesOfALargeStoreKeepsTheShownLogAnsweringAndComplete)
{
    TempDatabase db;
    TaskScheduler::instance().setRunsScheduledJobs(false); // the program's own, on the wall clock
    runTask(connectionControllerProvider().selectConnection(nullptr));
    constexpr int kJobs = 10000;
    QList<Job> many;
    for (int n = 1; n <= kJobs; ++n) {
        Job job;
        job.title = QStringLiteral("Nightly %1").arg(n);
        job.type = qint64(Job::kOneWay);
        job.srcRemote = QStringLiteral("local");
        job.dstRemote = QStringLiteral("nas");
        job.configJson = filterHeavyConfigJson(n);
        job.isChildJob = QStringLiteral("false");
        many << job;
    }
    runTask(Job::insertLinked(many, {}, {}, QList<QList<int>>(many.size())));
    // On screen, as the console of a window without a connection is.
    LogViewer viewer;
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    FixedClock clock;
    TaskScheduler scheduler(&clock);
    QSignalSpy registered(&scheduler, &TaskScheduler::tasksRegistered);

    StallMeter meter;
    scheduler.startScheduler();
    ASSERT_TRUE(waitUntil([&] { return registered.count() == 1; }, 120000));
    const QString last = QStringLiteral("Cron schedule: 0,15,30,45 * * * *");
    EXPECT_TRUE(waitUntil([&] { return lastShown(viewer).endsWith(last); }, 5000))
        << lastShown(viewer).toStdString();
    // Every job read and scheduled, every record logged whole: the log keeps the newest 1,000.
    EXPECT_EQ(scheduler.cronRunner().taskCount(), kJobs);
    const auto& history = Global::talker().history();
    ASSERT_EQ(int(history.size()), Talker::kHistorySize);
    EXPECT_EQ(history.back().message, last);
    EXPECT_EQ(history[history.size() - 2].message,
              QStringLiteral("readJobs - configJson: ") + filterHeavyConfigJson(kJobs));
    // It took a frozen window half a minute; the bound leaves room for a busy machine.
    EXPECT_LT(meter.longestMs(), 1500);
    EXPECT_EQ(viewer.entryCount(), Talker::kHistorySize);
}
