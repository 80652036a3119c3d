#include "controller/mount_controller.h"

#include "controller/api.h"
#include "util/dprint.h"
#include "util/service_slot.h"

#include <stdexcept>

MountController& MountController::instance()
{
    return ServiceSlot<MountController>::get();
}

QCoro::Task<void> MountController::init()
{
    co_await fetchMountOptions();
}

QCoro::Task<void> MountController::fetchMountOptions()
{
    const QJsonObject answer = co_await API::fetchMountOptions();
    if (answer.isEmpty())
        co_return;
    QString error;
    std::optional<MountOptions> options = MountOptions::fromJson(answer, &error);
    if (!options) {
        // The selection flow does not wait for this; the log keeps the reason.
        appLogError(QStringLiteral("fetchMountOptions - Error: ") + error);
        throw std::runtime_error(("Cannot read the engine's mount options: " + error).toStdString());
    }
    m_mountOptions = std::move(options);
}

const MountOptions& MountController::mountOptions() const
{
    if (!m_mountOptions)
        throw std::logic_error("The mount options have not been fetched yet");
    return *m_mountOptions;
}
