#pragma once

#include <QObject>
#include <memory>

namespace platform {

// Tells the event loop when the desktop asks the process to end (on Linux a SIGTERM, as a
// session sends at logout), so that the program can end in its own way instead of at once.
// The signal handler only writes a byte to a socket pair; `requested` is emitted on the event
// loop. One watcher per process; the default behaviour is back once it is gone.
class TerminationRequestWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TerminationRequestWatcher(QObject* parent = nullptr);
    ~TerminationRequestWatcher() override;
    // Whether requests are caught here (false where the platform has none or it failed).
    bool isActive() const;

signals:
    void requested();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
