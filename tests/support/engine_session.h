#pragma once

#include "model/job_status.h"
#include "support/rclone_engine.h"
#include "support/recording_proxy.h"
#include "support/selected_engine.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A real engine, selected as the program's connection through a recording proxy (what the
// engine received is in `received`), with a scratch folder for local transfers and "/"
// registered as the local root.
class EngineSession
{
public:
    // `configText` becomes the engine's configuration (its remotes); `engineArgs` are further
    // engine flags.
    explicit EngineSession(const QString& configText = {}, const QStringList& engineArgs = {});
    ~EngineSession();
    bool ok() const { return m_ok; }

    RcloneEngine& engine() { return m_engine; }
    // Every request the program sent the engine, as the engine received it.
    const RecordingProxy& received() const { return *m_proxy; }
    // A path in the scratch folder.
    QString path(const QString& relative = {}) const;
    // The same path as the program names it below the local root "/": without its leading "/".
    QString itemPath(const QString& relative = {}) const;
    void writeFile(const QString& relative, const QByteArray& content);
    QByteArray readFile(const QString& relative) const;
    bool exists(const QString& relative) const;
    // Polls the engine until the job ends; the last status read.
    JobStatus waitForJob(int jobId, int timeoutMs = 15000);
    // Posts straight to the engine, for setting it up: the reply's JSON.
    QJsonObject engineCall(const QString& endpoint, const QJsonObject& body);

private:
    static RcloneEngine::Options optionsWith(const QString& configText, const QStringList& engineArgs);
    RcloneEngine m_engine;
    std::unique_ptr<RecordingProxy> m_proxy;
    std::unique_ptr<SelectedEngine> m_selected;
    QTemporaryDir m_dir;
    bool m_ok = false;
};
