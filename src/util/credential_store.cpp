#include "util/credential_store.h"

#include "util/dprint.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Velloram");

class KeychainBackend : public SecretBackend
{
public:
    QCoro::Task<bool> write(QString key, QString value) override
    {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);
        job->setTextData(value);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        if (job->error() != QKeychain::NoError) {
            appLogError(QStringLiteral("Credential storage: could not store \"%1\": %2")
                            .arg(key, job->errorString()));
            co_return false;
        }
        co_return true;
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(kService);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (job->error() != QKeychain::NoError) {
            appLogError(QStringLiteral("Credential storage: could not read \"%1\": %2")
                            .arg(key, job->errorString()));
            co_return std::nullopt;
        }
        co_return job->textData();
    }

    QCoro::Task<bool> remove(QString key) override
    {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(kService);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    }
};

std::shared_ptr<SecretBackend>& slot()
{
    static std::shared_ptr<SecretBackend> instance;
    return instance;
}

} // namespace

std::shared_ptr<SecretBackend> CredentialStore::backend()
{
    auto& current = slot();
    if (!current)
        current = std::make_shared<KeychainBackend>();
    return current;
}

void CredentialStore::setBackend(std::shared_ptr<SecretBackend> backend) { slot() = std::move(backend); }

QCoro::Task<bool> CredentialStore::write(QString key, QString value)
{
    auto b = backend();
    co_return co_await b->write(std::move(key), std::move(value));
}

QCoro::Task<std::optional<QString>> CredentialStore::read(QString key)
{
    auto b = backend();
    co_return co_await b->read(std::move(key));
}

QCoro::Task<bool> CredentialStore::remove(QString key)
{
    auto b = backend();
    co_return co_await b->remove(std::move(key));
}
