#pragma once

#include "controller/embedded_rclone_manager.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "util/usage_data_collector.h"

#include <QString>
#include <memory>

class QSettings;

// What a process, or a test, gives its services in place of the defaults.
struct ServiceSeams
{
    // The store the settings controller keeps; null: none (the controller cannot be reached).
    QSettings* preferences = nullptr;
    // Where the job tracker reads job states and the engine's process id; empty: the engine.
    JobStatusSource jobStatusSource;
    EnginePidSource enginePidSource;
    // What the job tracker measures an engine's silence with; null: the system's clock.
    const Clock* jobStatusClock = nullptr;
    // The usage collector's waits; the program's own by default.
    UsageDataCollector::Timing usageTiming;
    // How often the selected connection's engine is asked whether it still answers.
    int connectionStatusRefreshMs = 10000;
    // The folder the engine manager takes as the program's own; empty: the executable's.
    QString applicationDir;
    // How long the engine manager waits for an engine of ours that runs without answering.
    std::chrono::milliseconds silentEngineWait = EmbeddedRcloneManager::kSilentEngineWait;
    // Whether the engine account goes only to an engine of the program's own; false for a test
    // that puts a stand-in of its own (a recording proxy, a fake engine) where that engine is.
    bool ownEngineAccountOnly = true;
};

// The long-lived services of the process, made in one place in the order they depend on each
// other and freed in reverse. Each service keeps its one accessor (`connectionControllerProvider`,
// `jobStatusProvider`, `EmbeddedRcloneManager::instance` ...), which reaches the current set.
// Start-up makes one set; tests make a fresh one for every test, with their seams.
class Services : public SettingsHome
{
public:
    explicit Services(ServiceSeams seams = {});
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // The current set; null before start-up made it.
    static Services* current();

    QSettings* preferences() const override { return m_seams.preferences; }
    // The settings controller, made over `preferences` at first use.
    SettingsController& settings() override;

    // Stops what runs by itself (poll and upload timers, job monitors) and takes the services
    // out of their accessors, without freeing them: work still on its way resumes into live
    // objects that no longer reach anything.
    void retire();

private:
    struct Members;
    ServiceSeams m_seams;
    std::unique_ptr<Members> m;
    bool m_retired = false;
};
