#pragma once

#include "model/mount_options.h"

#include <QCoroTask>
#include <optional>

// Holds the mount defaults of the selected engine, from which every mount dialog starts.
class MountController
{
public:
    static MountController& instance();

    // Reloads the mount defaults from the engine; the previous ones stay when the engine
    // has none. Raises std::runtime_error when the engine's answer cannot be read (the
    // previous defaults stay then too).
    QCoro::Task<void> init();
    QCoro::Task<void> fetchMountOptions();

    bool hasMountOptions() const { return m_mountOptions.has_value(); }
    // The held defaults; raises std::logic_error while none were fetched yet.
    const MountOptions& mountOptions() const;

private:
    friend class Services;
    MountController() = default;
    std::optional<MountOptions> m_mountOptions;
};
