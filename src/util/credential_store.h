#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// Where secrets are kept. The program's own backend is the platform's protected credential
// storage; tests may put another in its place.
class SecretBackend
{
public:
    virtual ~SecretBackend() = default;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    // No value when there is no entry or it cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// The protected credential storage: one secret under a name.
class CredentialStore
{
public:
    static QCoro::Task<bool> write(QString key, QString value);
    static QCoro::Task<std::optional<QString>> read(QString key);
    static QCoro::Task<bool> remove(QString key);

    static void setBackend(std::shared_ptr<SecretBackend> backend); // null: the platform's
    static std::shared_ptr<SecretBackend> backend();
};
