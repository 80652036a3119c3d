/*
 * Stores, reads and removes secrets through a replaceable backend, by default the system's
 * keychain, and turns to memory for a name whose write or read the backend refuses. Once a name is
 * held in memory, `write`, `read` and `remove` work on that entry and leave the backend alone
 * until `setBackend` empties the table. The backend and the table are shared by the whole process
 * without a lock, so calls belong on one thread.
 */
#include "util/credential_store.h"

#include "util/dprint.h"
#include "util/signal_wait.h"

#include <QHash>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Velloram");

class KeychainBackend : public SecretBackend
{
public:
    QCoro::Task<bool> write(QString key, QString value) override
    {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
        // The `unique_ptr` owns the job and its error is read after `finished`, so the job must
        // not delete itself.
        job->setAutoDelete(false);
        // Where no keychain is available the job then fails instead of storing the secret
        // unencrypted.
        job->setInsecureFallback(false);
        job->setKey(key);
        job->setTextData(value);
        job->start();
        co_await signalEmitted(job.get(), &QKeychain::Job::finished);
        if (job->error() != QKeychain::NoError) {
            appLogError(QStringLiteral("Credential storage: could not store \"%1\": %2")
                            .arg(key, job->errorString()));
            co_return false;
        }
        co_return true;
    }

    QCoro::Task<SecretRead> read(QString key) override
    {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(kService);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);
        job->start();
        co_await signalEmitted(job.get(), &QKeychain::Job::finished);
        // A missing entry is a normal answer, not a refusal, so the name is not moved to memory
        // and the storage is asked again next time.
        if (job->error() == QKeychain::EntryNotFound)
            co_return SecretRead{};
        if (job->error() != QKeychain::NoError) {
            appLogError(
                QStringLiteral("Credential storage: could not read \"%1\": %2").arg(key, job->errorString()));
            co_return SecretRead{std::nullopt, true};
        }
        co_return SecretRead{job->textData(), false};
    }

    QCoro::Task<bool> remove(QString key) override
    {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(kService);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);
        job->start();
        co_await signalEmitted(job.get(), &QKeychain::Job::finished);
        // An entry that was not there counts as removed.
        co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    }
};

// Creating the static on first use keeps it independent of the order in which other files' statics
// are set up.
std::shared_ptr<SecretBackend>& slot()
{
    static std::shared_ptr<SecretBackend> instance;
    return instance;
}

// Secrets the storage refused in this run, by name; an absent value means "no secret".
QHash<QString, std::optional<QString>>& heldInMemory()
{
    static QHash<QString, std::optional<QString>> held;
    return held;
}

void holdInMemory(const QString& key, std::optional<QString> value)
{
    // Only the first refusal of a name is logged; later ones just replace the value.
    if (!heldInMemory().contains(key))
        appLogWarning(
            QStringLiteral("The credential storage refused \"%1\"; the secret is kept in memory for "
                           "this run only and the storage is not asked about it again.")
                .arg(key));
    heldInMemory().insert(key, std::move(value));
}

} // namespace

std::shared_ptr<SecretBackend> CredentialStore::backend()
{
    auto& current = slot();
    // Created only when asked for, so a backend set beforehand means that the keychain one is
    // never made.
    if (!current)
        current = std::make_shared<KeychainBackend>();
    return current;
}

void CredentialStore::setBackend(std::shared_ptr<SecretBackend> backend)
{
    slot() = std::move(backend);
    // The held names record what the former backend refused, which says nothing about the new one.
    heldInMemory().clear();
}

bool CredentialStore::isHeldInMemory(const QString& key)
{
    return heldInMemory().contains(key);
}

void CredentialStore::holdForThisRun(const QString& key, const QString& value)
{
    // Puts the name in memory without asking the backend and without the warning that a refusal
    // logs.
    heldInMemory().insert(key, value);
}

QCoro::Task<bool> CredentialStore::write(QString key, QString value)
{
    if (heldInMemory().contains(key)) {
        heldInMemory().insert(key, value);
        // False although the value is kept: the result tells whether the storage has it, and here
        // it lasts for this run only.
        co_return false;
    }
    // This copy of the shared pointer keeps the backend alive while the coroutine is suspended,
    // even if `setBackend` replaces it meanwhile.
    auto b = backend();
    const bool stored = co_await b->write(key, value);
    if (!stored)
        holdInMemory(key, value);
    co_return stored;
}

QCoro::Task<std::optional<QString>> CredentialStore::read(QString key)
{
    if (heldInMemory().contains(key))
        co_return heldInMemory().value(key);
    auto b = backend();
    const SecretRead result = co_await b->read(key);
    if (result.refused) {
        // The refusal is remembered as "no secret", so later reads give no value at once until a
        // `write` puts one in memory.
        holdInMemory(key, std::nullopt);
        co_return std::nullopt;
    }
    co_return result.value;
}

QCoro::Task<bool> CredentialStore::remove(QString key)
{
    if (heldInMemory().contains(key)) {
        // The entry stays, with no value, instead of being erased. Erasing it would send the next
        // `read` back to the storage, which might still hold an older secret.
        heldInMemory().insert(key, std::nullopt);
        co_return true;
    }
    auto b = backend();
    co_return co_await b->remove(std::move(key));
}
