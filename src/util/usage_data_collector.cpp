#include "util/usage_data_collector.h"

UsageDataCollector& UsageDataCollector::instance()
{
    static UsageDataCollector collector;
    return collector;
}

void UsageDataCollector::logEvent(const QString& name, const QJsonObject& parameters)
{
    m_events.append({name, parameters});
}
