#pragma once

#include "util/credential_store.h"

#include <QMap>
#include <QStringList>

// A credential storage in memory, for tests that must make writes fail.
class MemorySecrets : public SecretBackend
{
public:
    QCoro::Task<bool> write(QString key, QString value) override
    {
        ++writes;
        if (failWrites)
            co_return false;
        values[key] = value;
        co_return true;
    }
    QCoro::Task<SecretRead> read(QString key) override
    {
        ++reads;
        readKeys << key;
        if (failReads)
            co_return SecretRead{std::nullopt, true};
        if (!values.contains(key))
            co_return SecretRead{};
        co_return SecretRead{values.value(key), false};
    }
    QCoro::Task<bool> remove(QString key) override
    {
        values.remove(key);
        co_return true;
    }

    QMap<QString, QString> values;
    bool failWrites = false;
    bool failReads = false; // a locked storage, or an unlock the user cancelled
    int reads = 0;
    QStringList readKeys;
    int writes = 0;
};
