#pragma once

#include "util/notifier.h"

#include <QString>

struct AlertState
{
    QString message;
    bool visible = false;
    bool operator==(const AlertState&) const = default;
};

// The application-wide alert: code without a view of its own posts a text, the main page
// shows it in a rich-text dialog and clears it.
class AlertNotifier : public Notifier<AlertState>
{
    Q_OBJECT
public:
    using Notifier::Notifier;
    void showAlert(const QString& message) { setState(AlertState{message, true}); }
    void clearAlert() { setState(AlertState{}); }
};

AlertNotifier& globalAlertProvider();
