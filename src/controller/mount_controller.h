#pragma once

#include <QCoroTask>
#include <QJsonObject>

// Holds the engine's mount defaults.
class MountController
{
public:
    static MountController& instance();
    // Reloads the mount defaults from the engine; the previous ones stay when it has none.
    QCoro::Task<void> init();
    const QJsonObject& mountDefaults() const { return m_defaults; }

private:
    QJsonObject m_defaults;
};
