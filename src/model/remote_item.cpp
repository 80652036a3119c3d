/*
 * Picks the icon for a remote from its name, type, local flag and provider, loads it from the
 * program's resources, and gives items an option lookup and a hash. The constructor stores its
 * arguments and then calls refreshIcon, which goes through getIconImage to iconAssetPath and its
 * two lookup tables. The image is kept in the item, so a later change to those fields needs
 * another refreshIcon call.
 */
#include "model/remote_item.h"

#include <QHash>

namespace {

// Keys must be lower case, because iconAssetPath lowers the type before the lookup. The table is
// built on the first call and shared by later ones.
const QHash<QString, QString>& typeTable()
{
    static const QHash<QString, QString> table = {
        {"alias", "Alias.png"}, {"azureblob", "AzureBlob.png"}, {"azurefiles", "AzureFile.png"},
        {"b2", "b2.png"}, {"box", "Box.png"}, {"cache", "Cache.png"}, {"chunker", "chunker.png"},
        {"combine", "Combine.png"}, {"compress", "Compress.png"}, {"crypt", "crypt.png"},
        {"drive", "GoogleDrive.png"}, {"dropbox", "Dropbox.png"}, {"filefabric", "filefabric.png"},
        {"fichier", "1Fichier.png"}, {"filescom", "filescom.png"}, {"ftp", "FTP.png"}, {"gofile", "gofile.png"},
        {"google cloud storage", "GoogleStorage.png"}, {"google photos", "GooglePhotos.png"},
        {"hasher", "Hasher.png"}, {"hdfs", "hdfs.png"}, {"hidrive", "HiDrive.png"}, {"http", "HTTP.png"},
        {"iclouddrive", "icloud.png"}, {"imagekit", "imagekit.png"}, {"internetarchive", "InternetArchive.png"},
        {"jottacloud", "Jottacloud.png"}, {"koofr", "Koofr.png"}, {"linkbox", "Linkbox.png"},
        {"local", "local.png"}, {"mailru", "Mailru.png"}, {"mega", "MEGA.png"}, {"memory", "memory.png"},
        {"netstorage", "netstorage.png"}, {"onedrive", "OneDrive.png"}, {"opendrive", "OpenDrive.png"},
        {"oracleobjectstorage", "oracleobjectstorage.png"}, {"pcloud", "pCloud.png"}, {"pikpak", "PikPak.png"},
        {"pixeldrain", "pixeldrain.png"}, {"premiumizeme", "premiumize.png"}, {"protondrive", "protondrive.png"},
        {"putio", "putio.png"}, {"qingstor", "qingstor.png"}, {"quatrix", "Quatrix.png"}, {"s3", "S3.png"},
        {"seafile", "Seafile.png"}, {"sftp", "SFTP.png"}, {"sharefile", "Citrix.png"}, {"sia", "Sia.png"},
        {"smb", "SMB.png"}, {"storj", "Storj.png"}, {"sugarsync", "sugar.png"}, {"swift", "Swift.png"},
        {"tardigrade", "S3.png"}, {"ulozto", "ulozto.png"}, {"union", "union.png"}, {"uptobox", "uptobox.png"},
        {"webdav", "WebDAV.png"}, {"yandex", "Yandex_Disk.png"}, {"zoho", "Zoho.png"},
    };
    return table;
}

// Keyed by the provider's exact letter case, unlike the type table: "AWS" is found, "aws" is not.
const QHash<QString, QString>& providerTable()
{
    static const QHash<QString, QString> table = {
        {"AWS", "AWS.png"}, {"Alibaba", "Alibaba.png"}, {"ArvanCloud", "arvancloud.png"}, {"Ceph", "Ceph.png"},
        {"ChinaMobile", "ChinaMobile.png"}, {"Cloudflare", "cloudflare.png"}, {"DigitalOcean", "DigitalOcean.png"},
        {"Digistorage", "Koofr.png"}, {"Dreamhost", "Dreamhost.png"}, {"GCS", "googleStorage.png"},
        {"HuaweiOBS", "Huawei.png"}, {"IBMCOS", "ibmcos.png"}, {"IDrive", "idrive.png"}, {"IONOS", "IONOS.png"},
        {"KOFR", "Koofr.png"}, {"Leviia", "Leviia.png"}, {"Liara", "Liara.png"}, {"Linode", "Linode.png"},
        {"LyveCloud", "Seagate.png"}, {"Magalu", "Magalu.png"}, {"Minio", "MINIO.png"}, {"Netease", "Netease.png"},
        {"Petabox", "Petabox.png"}, {"Qiniu", "Kodo.png"}, {"RackCorp", "RackCorp.png"}, {"Rclone", "Rclone.png"},
        {"Scaleway", "Scaleway.png"}, {"SeaweedFS", "SeaweedFS.png"}, {"StackPath", "StackPath.png"},
        {"Storj", "Storj.png"}, {"Synology", "Synology.png"}, {"TencentCOS", "Tencent.png"},
        {"Wasabi", "Wasabi.png"},
    };
    return table;
}

const QString kIconFolder = QStringLiteral(":/assets/images/remote_icons/");

} // namespace

RemoteItem::RemoteItem(QString currentRemoteName_, QString type_, bool isLocal_, std::optional<QJsonObject> options_,
                       QString path_, std::optional<QString> provider_)
    : currentRemoteName(std::move(currentRemoteName_)), type(std::move(type_)), isLocal(isLocal_),
      path(std::move(path_)), provider(std::move(provider_)), options(std::move(options_))
{
    refreshIcon();
}

QString RemoteItem::iconAssetPath() const
{
    // Tested before the type, so a local item gets the disk icon even when its type is in no
    // table.
    if (currentRemoteName == QLatin1String("/") || currentRemoteName.isEmpty() || isLocal)
        return kIconFolder + QStringLiteral("local.png");
    const QString key = type.toLower();
    const auto found = typeTable().constFind(key);
    if (found == typeTable().constEnd())
        return {};
    // Only these types look at the provider, and an unlisted provider falls back to the type's
    // icon. For example, "S3" with "Wasabi" gives Wasabi.png, while "s3" with no provider gives
    // S3.png.
    if ((key == QLatin1String("s3") || key == QLatin1String("koofr")) && provider) {
        const auto byProvider = providerTable().constFind(*provider);
        if (byProvider != providerTable().constEnd())
            return kIconFolder + *byProvider;
    }
    return kIconFolder + *found;
}

QImage RemoteItem::getIconImage(int size) const
{
    const QString asset = iconAssetPath();
    if (asset.isEmpty())
        return {};
    QImage image(asset);
    // A resource that cannot be loaded also ends in a null image, as an unknown type does.
    if (image.isNull())
        return {};
    // The longer side becomes `size`: with 30, a 60 x 120 image becomes 15 x 30.
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QJsonValue> RemoteItem::getOption(const QString& key) const
{
    // An absent key gives no value, whereas a key stored as JSON null gives a null QJsonValue.
    if (!options || !options->contains(key))
        return std::nullopt;
    return options->value(key);
}

// Covers exactly the two fields operator== compares, so equal items hash alike; a field added here
// alone would break lookups in hashed containers.
size_t qHash(const RemoteItem& item, size_t seed) { return qHashMulti(seed, item.currentRemoteName, item.type); }
