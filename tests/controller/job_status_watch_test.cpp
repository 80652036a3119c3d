/*
 * Polls a job watch against a local fake HTTP server and a clock moved by hand, so that half a
 * minute of silence costs no real time. An engine identity is read first and handed to the watch,
 * and later polls compare the engine with it before they trust a job status. Between polls the
 * tests change the process id or the status answer, which the server's handler looks up on each
 * request. The last test covers the generation number that tells one selected engine from the
 * next.
 */
#include "controller/job_status_watch.h"

#include "support/async.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/selected_engine.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using Outcome = JobStatusWatch::Outcome;

FakeHttpServer::Response jsonAnswer(QByteArray body, int status = 200)
{
    FakeHttpServer::Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Both bodies share the id and the start time, so a watch takes them for one job. A different
// start time would mean another engine's job.
const QByteArray kRunning = R"({"id":7,"finished":false,"startTime":"2026-01-01T10:00:00.1Z"})";
const QByteArray kDone = R"({"id":7,"finished":true,"success":true,"startTime":"2026-01-01T10:00:00.1Z"})";

// A fake engine whose answers the test changes as it goes; "core/pid" answers `pid`.
class WatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // Captures the fixture, not copies of its values, so assigning `status` or `pid` in a test
        // changes the next answer. Paths other than these two get an empty object.
        server.setHandler([this](const FakeHttpServer::Request& request) {
            if (request.path == "/core/pid")
                return jsonAnswer(QByteArray(R"({"pid":)") + QByteArray::number(pid) + "}");
            return request.path == "/job/status" ? status : jsonAnswer("{}");
        });
        // Needs the server to be listening already, since its address is taken here.
        selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), server.address());
    }
    JobStatusWatch watch(EngineIdentity engine)
    {
        // A short time-out in place of the 10 s, so that a hang costs little.
        return JobStatusWatch(
            7, engine, [](int jobId) { return API::fetchJobStatus(jobId, 300); }, {}, &clock);
    }
    // Takes the watch by reference because it keeps state between polls, such as how long the
    // engine has been silent.
    static Outcome outcome(JobStatusWatch& watch) { return runTask(watch.poll()).outcome; }

    // Declared before `selected`: members are destroyed in reverse order, so the selection goes
    // while the server it points to still exists.
    FakeHttpServer server;
    std::unique_ptr<SelectedEngine> selected;
    FakeHttpServer::Response status = jsonAnswer(kRunning);
    qint64 pid = 4242;
    ManualClock clock;
};

} // namespace

TEST_F(WatchTest, TheEngineAnswersWhoItIsAndTheJobsState)
{
    const EngineIdentity engine = runTask(JobStatusWatch::currentEngine());
    EXPECT_EQ(engine.generation, API::engineGeneration());
    EXPECT_EQ(engine.pid, 4242);

    JobStatusWatch w = watch(engine);
    EXPECT_EQ(outcome(w), Outcome::running);
    status = jsonAnswer(kDone);
    const JobStatusWatch::Poll done = runTask(w.poll());
    EXPECT_EQ(done.outcome, Outcome::finished);
    EXPECT_TRUE(done.ended());
    EXPECT_EQ(done.status.success, true);
}

TEST_F(WatchTest, OnlyThirtySecondsWithoutAReadableStatusEndTheJob)
{
    using namespace std::chrono_literals;
    FakeHttpServer::Response hang;
    hang.hang = true;
    const struct
    {
        const char* name;
        FakeHttpServer::Response answer;
    } cases[] = {
        {"invalid JSON", jsonAnswer("not json {")},
        {"HTTP 500", jsonAnswer(R"({"error":"boom"})", 500)},
        {"no job status", jsonAnswer(R"({"finished":true})")}, // without its id
        {"no answer", hang},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status = jsonAnswer(kRunning);
        // A new watch for each case, as the previous one has ended. The clock is shared and runs
        // on, so the first running answer sets the point from which silence is counted.
        JobStatusWatch w = watch(runTask(JobStatusWatch::currentEngine()));
        EXPECT_EQ(outcome(w), Outcome::running);
        // Silent for 20 s, then a readable answer: the job goes on, and the silence starts again.
        status = c.answer;
        clock.advance(10s);
        EXPECT_EQ(outcome(w), Outcome::error);
        clock.advance(10s);
        EXPECT_EQ(outcome(w), Outcome::error);
        status = jsonAnswer(kRunning);
        EXPECT_EQ(outcome(w), Outcome::running);
        status = c.answer;
        // Silence counts from the last readable status, not from the first failed poll. At 29 s
        // the watch still reports an error, and one second later it gives up, though the first
        // failed poll of this stretch was just 1 s ago.
        clock.advance(29s);
        EXPECT_EQ(outcome(w), Outcome::error);
        clock.advance(1s);
        const JobStatusWatch::Poll last = runTask(w.poll());
        EXPECT_EQ(last.outcome, Outcome::failed);
        EXPECT_TRUE(last.ended());
        EXPECT_TRUE(last.error.startsWith(JobStatusWatch::contactLostText())) << last.error.toStdString();
        EXPECT_EQ(last.status.error, JobStatusWatch::contactLostText());
        // Giving up ends the watch without claiming that the job finished, as its real state is
        // unknown.
        EXPECT_FALSE(last.status.isFinished());
    }

    // A job that finished while its engine could not be read ends with the engine's own result.
    status = jsonAnswer(kRunning);
    JobStatusWatch w = watch(runTask(JobStatusWatch::currentEngine()));
    EXPECT_EQ(outcome(w), Outcome::running);
    status = jsonAnswer("", 503);
    // 25 s is below the limit of 30 s, so the watch is still open when the engine answers again.
    clock.advance(25s);
    EXPECT_EQ(outcome(w), Outcome::error);
    status = jsonAnswer(kDone);
    const JobStatusWatch::Poll done = runTask(w.poll());
    EXPECT_EQ(done.outcome, Outcome::finished);
    EXPECT_EQ(done.status.success, true);
}

TEST_F(WatchTest, AStatusWithoutAnswerCountsAfterTheTimeOut)
{
    FakeHttpServer::Response hang;
    hang.hang = true;
    status = hang;
    JobStatusWatch w = watch(runTask(JobStatusWatch::currentEngine()));
    // Measures real time, because the request's time-out doesn't follow the manual clock. The
    // upper bound shows that the short time-out applies and not the 10 s one.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(outcome(w), Outcome::error);
    EXPECT_GE(timer.elapsed(), 200); // waited for the time-out (timers may fire a little early)
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(WatchTest, AJobOfAnotherEngineIsNeverTakenForIt)
{
    // Another connection selected: ended at once, without asking anyone.
    {
        JobStatusWatch w = watch(runTask(JobStatusWatch::currentEngine()));
        EXPECT_EQ(outcome(w), Outcome::running);
        FakeHttpServer other;
        ASSERT_TRUE(other.listen());
        SelectedEngine another(QStringLiteral("linux"), other.address());
        // The first server would now report success, so engineStopped shows that the change of
        // engine outweighs a finished status.
        status = jsonAnswer(kDone);
        const JobStatusWatch::Poll poll = runTask(w.poll());
        EXPECT_EQ(poll.outcome, Outcome::engineStopped);
        EXPECT_EQ(poll.status.error, JobStatusWatch::engineStoppedText());
        EXPECT_EQ(other.requestCount("/job/status"), 0);
    }
    // Ends the old selection before the new one is built. A plain assignment would build the new
    // one first and destroy the old one after it.
    selected.reset();
    selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), server.address());
    // The same address, but the engine behind it was started again: another process id, a job
    // under the same id that started at another time, or no such job at all.
    const struct
    {
        const char* name;
        qint64 pid;
        QByteArray answer;
        int code;
    } cases[] = {
        {"another process", 5151, kDone, 200},
        {"another start time", 4242, R"({"id":7,"finished":true,"startTime":"2026-01-01T11:00:00Z"})", 200},
        {"job not found", 4242, R"({"error":"job not found"})", 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid = 4242;
        status = jsonAnswer(kRunning);
        // The identity and one running status are read before the answers change, so that the
        // watch has old values to compare with.
        JobStatusWatch w = watch(runTask(JobStatusWatch::currentEngine()));
        EXPECT_EQ(outcome(w), Outcome::running);
        pid = c.pid;
        status = jsonAnswer(c.answer, c.code);
        EXPECT_EQ(outcome(w), Outcome::engineStopped);
    }
}

TEST(EngineGeneration, AdvancesWithAnotherEngineOnly)
{
    FakeHttpServer one, two;
    ASSERT_TRUE(one.listen());
    ASSERT_TRUE(two.listen());
    SelectedEngine selected(QStringLiteral("linux"), one.address());
    // Later values are checked relative to this one, since the number is shared by the whole
    // process and other tests may have moved it.
    const quint64 start = API::engineGeneration();
    API::updateConnectionInfo(selected.connection().get()); // the same engine again
    EXPECT_EQ(API::engineGeneration(), start);
    EXPECT_TRUE(API::targetsLoopbackPort(one.port()));
    EXPECT_FALSE(API::targetsLoopbackPort(two.port()));

    auto other = std::make_shared<ConnectionInfo>(false, QStringLiteral("other"), two.address(), QString(),
                                                  QString(), false);
    API::updateConnectionInfo(other.get());
    EXPECT_EQ(API::engineGeneration(), start + 1);
    // Advances the number while the connection stays the same, so an identity taken earlier no
    // longer matches.
    API::advanceEngineGeneration();
    EXPECT_EQ(API::engineGeneration(), start + 2);
}
