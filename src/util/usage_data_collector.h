#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// Records usage events of this process.
class UsageDataCollector
{
public:
    struct Event
    {
        QString name;
        QJsonObject parameters;
    };

    static UsageDataCollector& instance();
    void logEvent(const QString& name, const QJsonObject& parameters = {});
    const QList<Event>& events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    QList<Event> m_events;
};
