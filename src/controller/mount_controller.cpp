#include "controller/mount_controller.h"

#include "controller/api.h"
#include "util/dprint.h"

#include <stdexcept>

namespace {
MountController*& slot()
{
    static MountController* instance = nullptr;
    return instance;
}
} // namespace

MountController& MountController::instance()
{
    auto& current = slot();
    if (!current)
        current = new MountController;
    return *current;
}

void MountController::resetForTests()
{
    // Cleared, not deleted: a reload that is still on its way keeps a valid object.
    instance().m_mountOptions.reset();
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
