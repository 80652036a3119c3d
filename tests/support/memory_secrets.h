#pragma once

#include "util/credential_store.h"

#include <QMap>

// A credential storage in memory, for tests that must make writes fail.
class MemorySecrets : public SecretBackend
{
public:
    QCoro::Task<bool> write(QString key, QString value) override
    {
        if (failWrites)
            co_return false;
        values[key] = value;
        co_return true;
    }
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<bool> remove(QString key) override
    {
        values.remove(key);
        co_return true;
    }

    QMap<QString, QString> values;
    bool failWrites = false;
};
