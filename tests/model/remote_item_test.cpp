/*
 * Checks which icon file a RemoteItem picks from its name, type and provider, and that the file
 * loads from the bundled resources at the asked size. The fixture sets up the resources before
 * each test, since the images are found under ":/" paths. One test covers the choice rules, others
 * the missing icon and the difference between pictures, and the last walks through long lists of
 * types and providers to find a file that does not load.
 */
#include "model/remote_item.h"
#include "util/resources.h"

#include <QFile>
#include <gtest/gtest.h>

class RemoteItemIcon : public ::testing::Test
{
protected:
    // Runs before each test body, so an item built there already finds its resources.
    void SetUp() override { initCoreResources(); }
};

TEST_F(RemoteItemIcon, ResolvesTypeProviderAndLocalIconsFromResources)
{
    // The type is matched in any letter case, but the provider exactly: "S3" with "aws" gives the
    // general S3 icon, "s3" with "AWS" the AWS one. A provider on a drive or koofr remote changes
    // nothing. File names need not follow the provider, as GCS shows. An empty name or "/" means
    // the local icon even though the type says drive.
    const struct
    {
        RemoteItem item;
        QString asset;
    } cases[] = {
        {RemoteItem("store", "S3", false, std::nullopt, {}, QStringLiteral("aws")),
         "S3.png"}, // provider names are exact
        {RemoteItem("store", "s3", false, std::nullopt, {}, QStringLiteral("AWS")), "AWS.png"},
        {RemoteItem("docs", "drive", false, std::nullopt, {}, QStringLiteral("AWS")), "GoogleDrive.png"},
        {RemoteItem("box", "koofr", false, std::nullopt, {}, QStringLiteral("Digistorage")), "Koofr.png"},
        {RemoteItem("gcs", "s3", false, std::nullopt, {}, QStringLiteral("GCS")), "googleStorage.png"},
        {RemoteItem("", "drive"), "local.png"},
        {RemoteItem("/", "drive"), "local.png"},
        {RemoteItem("C:", "local", true), "local.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.toString().toStdString());
        EXPECT_EQ(c.item.iconAssetPath(), QStringLiteral(":/assets/images/remote_icons/") + c.asset);
        // The image really comes from the resources, scaled to the asked size.
        const QImage image = c.item.getIconImage(24);
        // Stops here on a null image, since the size check would only repeat the same failure.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(24, 24));
        EXPECT_FALSE(c.item.iconImage.isNull());
        // The item's own iconImage is 30 by 30, whatever size getIconImage was asked for.
        EXPECT_EQ(c.item.iconImage.size(), QSize(30, 30));
    }
}

TEST_F(RemoteItemIcon, UnknownTypeHasNoIcon)
{
    const RemoteItem item("odd", "no-such-backend");
    EXPECT_TRUE(item.iconAssetPath().isEmpty());
    EXPECT_TRUE(item.getIconImage(30).isNull());
    EXPECT_TRUE(item.iconImage.isNull());
}

TEST_F(RemoteItemIcon, DifferentIconsForDifferentRemotes)
{
    // All three are asked for at the same size, so a difference lies in the picture and not in its
    // dimensions.
    const QImage s3 = RemoteItem("a", "s3").getIconImage(64);
    const QImage drive = RemoteItem("b", "drive").getIconImage(64);
    // Has the same type as the item above; only the empty name turns it into the local icon.
    const QImage local = RemoteItem("", "drive").getIconImage(64);
    // Needed because a null image would also differ from the two others, and the comparisons would
    // pass without an S3 icon.
    ASSERT_FALSE(s3.isNull());
    EXPECT_NE(s3, drive);
    EXPECT_NE(s3, local);
}

TEST_F(RemoteItemIcon, EveryIconFileTheTablesNameIsBundled)
{
    // Every type of the type table resolves to a file that loads.
    const QStringList types = {"alias",
                               "azureblob",
                               "azurefiles",
                               "b2",
                               "box",
                               "cache",
                               "chunker",
                               "combine",
                               "compress",
                               "crypt",
                               "drive",
                               "dropbox",
                               "filefabric",
                               "fichier",
                               "filescom",
                               "ftp",
                               "gofile",
                               "google cloud storage",
                               "google photos",
                               "hasher",
                               "hdfs",
                               "hidrive",
                               "http",
                               "iclouddrive",
                               "imagekit",
                               "internetarchive",
                               "jottacloud",
                               "koofr",
                               "linkbox",
                               "local",
                               "mailru",
                               "mega",
                               "memory",
                               "netstorage",
                               "onedrive",
                               "opendrive",
                               "oracleobjectstorage",
                               "pcloud",
                               "pikpak",
                               "pixeldrain",
                               "premiumizeme",
                               "protondrive",
                               "putio",
                               "qingstor",
                               "quatrix",
                               "s3",
                               "seafile",
                               "sftp",
                               "sharefile",
                               "sia",
                               "smb",
                               "storj",
                               "sugarsync",
                               "swift",
                               "tardigrade",
                               "ulozto",
                               "union",
                               "uptobox",
                               "webdav",
                               "yandex",
                               "zoho"};
    // These names are spelled exactly as the lookup expects them, since another letter case would
    // give the general S3 icon.
    const QStringList providers = {
        "AWS",         "Alibaba",   "ArvanCloud", "Ceph",       "ChinaMobile", "Cloudflare", "DigitalOcean",
        "Digistorage", "Dreamhost", "GCS",        "HuaweiOBS",  "IBMCOS",      "IDrive",     "IONOS",
        "KOFR",        "Leviia",    "Liara",      "Linode",     "LyveCloud",   "Magalu",     "Minio",
        "Netease",     "Petabox",   "Qiniu",      "RackCorp",   "Rclone",      "Scaleway",   "SeaweedFS",
        "StackPath",   "Storj",     "Synology",   "TencentCOS", "Wasabi"};
    // The name "r" keeps the local rule out of the way, so the type alone decides. A type the
    // table does not know and a file that is not bundled both end as a null image; the printed
    // path tells them apart, being empty for the unknown type.
    for (const QString& type : types) {
        const RemoteItem item("r", type);
        EXPECT_FALSE(item.getIconImage(16).isNull())
            << type.toStdString() << " " << item.iconAssetPath().toStdString();
    }
    for (const QString& provider : providers) {
        // The type has to be "s3" for the provider to count. A provider without an entry of its
        // own would show the S3 icon, so a null image here points at a file that is named but
        // cannot be loaded.
        const RemoteItem item("r", "s3", false, std::nullopt, {}, provider);
        EXPECT_FALSE(item.getIconImage(16).isNull()) << provider.toStdString();
    }
}
