/*
 * Checks how CredentialStore behaves when the secret storage refuses a request. The fake storage
 * counts its calls and can be told to fail, which shows whether a call reached it or was answered
 * from memory. After one refusal the store stops asking for that name and keeps its secret in
 * memory. This lasts until the backend is set again, which stands for a new run of the program.
 */
#include "support/async.h"
#include "support/memory_secrets.h"
#include "util/credential_store.h"
#include "util/global.h"
#include "util/talker.h"

#include <gtest/gtest.h>

namespace {

// Counts log entries rather than just finding one, so a message repeated on every refusal would
// fail the test.
int logLinesMentioning(const QString& text)
{
    int count = 0;
    for (const LogEntry& entry : Global::talker().history())
        count += entry.message.contains(text) ? 1 : 0;
    return count;
}

class CredentialStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Setting the backend also drops the secrets and refusals that an earlier test left in the
        // store.
        CredentialStore::setBackend(m_secrets);
        Global::talker().clear();
    }
    void TearDown() override { CredentialStore::setBackend(nullptr); }
    // Shared with the store, so the test can change the fake's behaviour and read its counters
    // while it is in use.
    std::shared_ptr<MemorySecrets> m_secrets = std::make_shared<MemorySecrets>();
};

} // namespace

TEST_F(CredentialStoreTest, ARefusedWriteKeepsTheSecretInMemoryAndAsksNoMore)
{
    m_secrets->failWrites = true;
    EXPECT_FALSE(runTask(CredentialStore::write(QStringLiteral("k"), QStringLiteral("first-secret"))));
    EXPECT_TRUE(CredentialStore::isHeldInMemory(QStringLiteral("k")));
    // Returns false again, since the secret is not stored permanently, but only the first write
    // reached the storage: the counter stays at 1.
    EXPECT_FALSE(runTask(CredentialStore::write(QStringLiteral("k"), QStringLiteral("second-secret"))));
    EXPECT_EQ(runTask(CredentialStore::read(QStringLiteral("k"))), QStringLiteral("second-secret"));
    EXPECT_EQ(m_secrets->writes, 1);
    EXPECT_EQ(m_secrets->reads, 0);

    // Logged once, by name, never with the value.
    EXPECT_EQ(logLinesMentioning(QStringLiteral("kept in memory")), 1);
    EXPECT_EQ(logLinesMentioning(QStringLiteral("first-secret")) +
                  logLinesMentioning(QStringLiteral("second-secret")),
              0);

    // Removing forgets it for the run, still without asking the storage.
    EXPECT_TRUE(runTask(CredentialStore::remove(QStringLiteral("k"))));
    EXPECT_FALSE(runTask(CredentialStore::read(QStringLiteral("k"))).has_value());
    EXPECT_EQ(m_secrets->reads, 0);

    // Other names still go to the storage.
    m_secrets->failWrites = false;
    // A refusal applies to one name, so "other" is written although "k" is still cut off.
    EXPECT_TRUE(runTask(CredentialStore::write(QStringLiteral("other"), QStringLiteral("v"))));
    EXPECT_EQ(m_secrets->values.value(QStringLiteral("other")), QStringLiteral("v"));
}

TEST_F(CredentialStoreTest, ARefusedReadIsNotAskedAgainInTheRun)
{
    m_secrets->values.insert(QStringLiteral("k"), QStringLiteral("stored"));
    m_secrets->failReads = true; // a locked keyring whose unlock the user cancelled
    EXPECT_FALSE(runTask(CredentialStore::read(QStringLiteral("k"))).has_value());
    // Answered from the remembered refusal, which is why the counter stays at 1.
    EXPECT_FALSE(runTask(CredentialStore::read(QStringLiteral("k"))).has_value());
    EXPECT_EQ(m_secrets->reads, 1);

    // A secret given later in the run lives in memory; the storage's own entry is untouched.
    EXPECT_FALSE(runTask(CredentialStore::write(QStringLiteral("k"), QStringLiteral("typed"))));
    EXPECT_EQ(runTask(CredentialStore::read(QStringLiteral("k"))), QStringLiteral("typed"));
    EXPECT_EQ(m_secrets->values.value(QStringLiteral("k")), QStringLiteral("stored"));
    EXPECT_EQ(m_secrets->writes, 0);
    EXPECT_EQ(logLinesMentioning(QStringLiteral("kept in memory")), 1);

    // The next run asks again.
    m_secrets->failReads = false;
    // Forgets both the refusal and the "typed" secret, so the storage's own value comes back.
    CredentialStore::setBackend(m_secrets);
    EXPECT_EQ(runTask(CredentialStore::read(QStringLiteral("k"))), QStringLiteral("stored"));
}
