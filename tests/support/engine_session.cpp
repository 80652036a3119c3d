/*
 * Brings up a real engine for a test and routes the program's requests to it through a recording
 * proxy. The constructor works in a fixed order, engine, proxy, selection, since each step needs
 * the address of the one before; ok() turns true only at the end. File helpers work in the scratch
 * folder, waitForJob polls through the program's own API, and engineCall goes to the engine
 * directly.
 */
#include "support/engine_session.h"

#include "controller/api.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "util/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

// Static because it runs in the initialiser list, before the members exist.
RcloneEngine::Options EngineSession::optionsWith(const QString& configText, const QStringList& engineArgs)
{
    RcloneEngine::Options options;
    options.configText = configText;
    options.extraArgs = engineArgs;
    return options;
}

EngineSession::EngineSession(const QString& configText, const QStringList& engineArgs)
    : m_engine(optionsWith(configText, engineArgs))
{
    // Leaves m_proxy null, so received() may be used only after ok() has returned true.
    if (!m_engine.start())
        return;
    m_proxy = std::make_unique<RecordingProxy>(QUrl(m_engine.address()).port());
    if (!m_proxy->listen())
        return;
    m_selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), m_proxy->address(),
                                                  m_engine.options().user, m_engine.options().password);
    SyncItemsInfo::instance() = SyncItemsInfo();
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
    m_ok = m_dir.isValid();
}

EngineSession::~EngineSession()
{
    // The selection is undone while the proxy and engine still run.
    m_selected.reset();
    SyncItemsInfo::instance() = SyncItemsInfo();
}

QString EngineSession::path(const QString& relative) const
{
    return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
}

QString EngineSession::itemPath(const QString& relative) const
{
    // For example, "/tmp/x/a.txt" becomes "tmp/x/a.txt".
    return path(relative).mid(1);
}

void EngineSession::writeFile(const QString& relative, const QByteArray& content)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray EngineSession::readFile(const QString& relative) const
{
    QFile file(path(relative));
    // A missing file reads as empty; exists() tells the two apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool EngineSession::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}

JobStatus EngineSession::waitForJob(int jobId, int timeoutMs)
{
    JobStatus status = JobStatus::failure(jobId, QStringLiteral("not polled"));
    waitUntil(
        [&] {
            status = runTask(API::getJobStatus(jobId));
            // Pauses between polls while events still run. After a timeout the returned status is
            // the last, unfinished one.
            if (!status.isFinished())
                QTest::qWait(50);
            return status.isFinished();
        },
        timeoutMs);
    return status;
}

QJsonObject EngineSession::engineCall(const QString& endpoint, const QJsonObject& body)
{
    // Bypasses the proxy, so these calls do not appear in received().
    return m_engine.call(endpoint, body);
}
