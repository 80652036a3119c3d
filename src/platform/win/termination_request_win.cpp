#include "platform/termination_request.h"

namespace platform {

// Windows sends no SIGTERM to a desktop program: nothing is caught here.
struct TerminationRequestWatcher::Private
{
};

TerminationRequestWatcher::TerminationRequestWatcher(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{}

TerminationRequestWatcher::~TerminationRequestWatcher() = default;

bool TerminationRequestWatcher::isActive() const
{
    return false;
}

} // namespace platform
