#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// The outcome of reading one secret: its value, or none because there is no entry or because
// the storage refused (locked, an unlock the user cancelled, no secret service at all).
struct SecretRead
{
    std::optional<QString> value;
    bool refused = false;
};

// Where secrets are kept. The program's own backend is the platform's protected credential
// storage; tests may put another in its place.
class SecretBackend
{
public:
    virtual ~SecretBackend() = default;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<SecretRead> read(QString key) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// The protected credential storage: one secret under a name.
//
// When the storage refuses a secret (a write or a read fails for another reason than a missing
// entry) the program goes on with that secret in memory for the rest of the run: the refusal is
// logged once, without the value, and the storage is not asked again about that name, so a
// locked keyring does not prompt the user over and over. `write` still answers false then, so
// callers know that the secret will not outlive the run.
class CredentialStore
{
public:
    static QCoro::Task<bool> write(QString key, QString value);
    static QCoro::Task<std::optional<QString>> read(QString key);
    static QCoro::Task<bool> remove(QString key);

    // Whether the storage refused this name during this run (its secret lives in memory).
    static bool isHeldInMemory(const QString& key);
    // Keeps this secret in memory for the rest of the run: the storage is neither asked nor
    // written about the name (for a secret this process was handed and must not store).
    static void holdForThisRun(const QString& key, const QString& value);

    // A new backend also forgets what was held in memory (null: the platform's).
    static void setBackend(std::shared_ptr<SecretBackend> backend);
    static std::shared_ptr<SecretBackend> backend();
};
