/*
 * Reads file entries from JSON, writes them back with their chain of parents, and checks the
 * shared error entry and the folders remembered for each panel. An entry goes from FileItem to
 * ordered JSON to bytes and back, so a key that is written but not read shows up as a loss.
 * SyncItemsInfo is a singleton, and its test leaves its paths changed.
 */
#include "model/file_item.h"
#include "model/sync_items_info.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
QJsonObject entry(const char* json) { return QJsonDocument::fromJson(json).object(); }
} // namespace

TEST(FileItem, ReadsTheEnginesEntryAndRejectsWrongKinds)
{
    auto item = FileItem::fromJson(entry(
        R"({"Path":"a/b.txt","Name":"b.txt","Size":12.9,"MimeType":"text/plain","ModTime":"2024-01-02T03:04:05Z","IsDir":false})"));
    ASSERT_TRUE(item);
    // A fractional size is accepted and cut to a whole number: 12.9 gives 12.
    EXPECT_EQ(item->Size, 12);
    EXPECT_FALSE(item->ID.has_value());
    EXPECT_EQ(item->Name, QStringLiteral("b.txt"));

    // Each of these entries breaks one rule: IsDir as text, ModTime absent, Size as text.
    EXPECT_FALSE(FileItem::fromJson(entry(R"({"Path":"a","Name":"a","Size":1,"MimeType":"","ModTime":"","IsDir":"true"})")));
    EXPECT_FALSE(FileItem::fromJson(entry(R"({"Path":"a","Name":"a","Size":1,"MimeType":"","IsDir":true})")));
    EXPECT_FALSE(FileItem::fromJson(entry(R"({"Path":"a","Name":"a","Size":"1","MimeType":"","ModTime":"","IsDir":true})")));
}

TEST(FileItem, WritesElevenKeysAndNestsParents)
{
    auto root = std::make_shared<FileItem>();
    root->Name = QStringLiteral("root");
    root->IsDir = true;
    auto middle = std::make_shared<FileItem>();
    middle->Name = QStringLiteral("middle");
    middle->IsDir = true;
    middle->Parent = root;
    auto leaf = std::make_shared<FileItem>();
    leaf->Name = QStringLiteral("leaf");
    leaf->Path = QStringLiteral("middle/leaf");
    leaf->Size = 5;
    leaf->Remote = QStringLiteral("gdrive");
    leaf->Parent = middle;

    const OrderedJsonObject json = leaf->toJson();
    // Key order can be checked only here, since the QJsonObject used for reading back keeps its
    // keys sorted.
    EXPECT_EQ(json.keys(), (QStringList{"ID", "IsDir", "MimeType", "ModTime", "Name", "Path", "Size", "Remote", "Parent",
                                        "Dirty", "DisplayName"}));
    auto back = FileItem::fromJson(QJsonDocument::fromJson(json.toJson()).object());
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->Parent);
    ASSERT_TRUE(back->Parent->Parent);
    EXPECT_EQ(back->Parent->Name, QStringLiteral("middle"));
    EXPECT_EQ(back->Parent->Parent->Name, QStringLiteral("root"));
    // The chain has to end at the root: its absent parent must not come back as an empty item.
    EXPECT_FALSE(back->Parent->Parent->Parent);
    EXPECT_EQ(back->Remote, QStringLiteral("gdrive"));
    EXPECT_TRUE(leaf->toString().startsWith(QStringLiteral("FileItem(ID: null, IsDir: false, ")));
    EXPECT_TRUE(leaf->toString().contains(QStringLiteral("Parent: FileItem(ID: null")));
}

TEST(FileItem, ErrorItemIsOneSharedRecord)
{
    // Comparing addresses shows that both calls give the same object, not two equal ones.
    EXPECT_EQ(kErrorFileItem().get(), kErrorFileItem().get());
    EXPECT_EQ(kErrorFileItem()->Name, QStringLiteral("Error"));
    EXPECT_EQ(kErrorFileItem()->Size, -1);
}

TEST(SyncItemsInfo, RecordsPanelsAndTheLastLocalFolder)
{
    SyncItemsInfo& info = SyncItemsInfo::instance();
    info.localPaths = QStringList{QStringLiteral("D:/")};
    // "D:/" is listed in localPaths, so the pair is stored for panel 1 and also as the last local
    // one. "gdrive" below is not listed and replaces the panel's pair only.
    info.setSyncInfo(1, QStringLiteral("D:/"), QStringLiteral("/Users"));
    EXPECT_EQ(info.syncInfos[1], (SyncInfo{"D:/", "/Users"}));
    EXPECT_EQ(info.localSyncInfo, (SyncInfo{"D:/", "/Users"}));
    info.setSyncInfo(1, QStringLiteral("gdrive"), QStringLiteral("Photos"));
    EXPECT_EQ(info.localSyncInfo, (SyncInfo{"D:/", "/Users"}));
    // Writing to a panel that does not exist throws and leaves panel 1 as it was, whereas reading
    // one gives an empty pair.
    EXPECT_THROW(info.setSyncInfo(3, QStringLiteral("x"), QString()), std::out_of_range);
    EXPECT_EQ(info.syncInfos[1], (SyncInfo{"gdrive", "Photos"}));
    EXPECT_EQ(info.syncInfoAt(7), SyncInfo{});
}
