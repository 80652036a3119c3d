#pragma once

#include <QtGlobal>

// The engine process a job was started on. Job ids belong to one engine process: a restarted
// engine numbers its jobs from 1 again. The empty identity stands for an engine not told.
struct EngineIdentity
{
    quint64 generation = 0; // API::engineGeneration() at the job's start
    qint64 pid = 0;         // the engine's process id; 0 when the engine did not tell it
    bool operator==(const EngineIdentity&) const = default;
};
