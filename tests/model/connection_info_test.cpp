/*
 * Checks how a connection record is read from JSON, written back, copied, compared and printed.
 * Edits live in text controllers beside the stored fields until toJson() commits them, so the
 * order of edit, copy and write matters.
 */
#include "model/connection_info.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(ConnectionInfo, ReadsDefaultsAndKeepsKeyOrder)
{
    // An empty object is a valid record in which each field takes its default.
    auto info = ConnectionInfo::fromJson(QJsonObject{});
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isInternal);
    EXPECT_EQ(info->remoteAddress, QStringLiteral("http://127.0.0.1:5572"));
    EXPECT_TRUE(info->useAccount);
    // Compared as exact bytes because the key order is part of the format; a plain QJsonObject
    // would sort the keys. The stored form below is the same without the password.
    EXPECT_EQ(info->toJson().toJson(),
              QByteArray(R"({"isInternal":false,"displayName":"","remoteAddress":"http://127.0.0.1:5572",)"
                         R"("userName":"","password":"","useAccount":true,"os":"","rcloneVersion":""})"));
    EXPECT_EQ(info->toStoredJson(),
              QByteArray(R"({"isInternal":false,"displayName":"","remoteAddress":"http://127.0.0.1:5572",)"
                         R"("userName":"","useAccount":true,"os":"","rcloneVersion":""})"));
}

TEST(ConnectionInfo, EmbeddedNameAlwaysReadsAsInternal)
{
    // The name outweighs the flag: an explicit false is overridden.
    auto info = ConnectionInfo::fromJson(QJsonObject{{"displayName", "Embedded Rclone"}, {"isInternal", false}});
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isInternal);
}

TEST(ConnectionInfo, WrongTypesMakeTheRecordUnreadable)
{
    // A value of the wrong type rejects the whole record, whereas a missing one gets its default.
    EXPECT_FALSE(ConnectionInfo::fromJson(QJsonObject{{"useAccount", "yes"}}));
    EXPECT_FALSE(ConnectionInfo::fromJson(QJsonObject{{"displayName", 3}}));
}

TEST(ConnectionInfo, EditsAreCommittedByToJsonAndCopiesStartFresh)
{
    ConnectionInfo info(false, "a", "http://h:1", "u", "p");
    info.displayNameController.text = QStringLiteral("b");
    // The copy is taken while the edit is uncommitted, so its controller starts from the stored
    // "a" and not from the typed "b".
    ConnectionInfo copy = info;
    EXPECT_EQ(copy.displayNameController.text, QStringLiteral("a"));
    EXPECT_EQ(info.displayName, QStringLiteral("a"));
    // Called for its side effect of moving the typed text into displayName; the result isn't
    // needed.
    info.toJson();
    EXPECT_EQ(info.displayName, QStringLiteral("b"));
    EXPECT_NE(info, copy);
}

TEST(ConnectionInfo, EqualityIgnoresTheConnectedFlagButNotProbedFields)
{
    ConnectionInfo a(false, "a", "http://h:1", "u", "p");
    ConnectionInfo b = a;
    b.isConnected = true;
    EXPECT_EQ(a, b);
    // Equal records must hash alike, so the hash has to leave out the connected flag as well.
    EXPECT_EQ(qHash(a), qHash(b));
    // The setter normalises the name, so "darwin" reads back as "macos".
    b.setOs("darwin");
    EXPECT_EQ(b.os(), QStringLiteral("macos"));
    EXPECT_NE(a, b);
}

TEST(ConnectionInfo, TextFormMasksThePassword)
{
    ConnectionInfo info(false, "a", "http://h:1", "u", "hunter2");
    const QString text = info.toString();
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("ConnectionInfo{isInternal: false, displayName: a, ")));
    EXPECT_TRUE(text.contains(QStringLiteral("password: ****")));
}
