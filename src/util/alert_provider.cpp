/*
 * Creates the shared alert notifier on first use and never deletes it.
 */
#include "util/alert_provider.h"

AlertNotifier& globalAlertProvider()
{
    static AlertNotifier* instance = new AlertNotifier;
    return *instance;
}
