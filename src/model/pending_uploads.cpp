/*
 * Works out how many uploads a mount still has waiting from the engine's "vfs/stats" reply. The
 * "diskCache" object decides the path: when it is absent, the reported cache mode tells whether
 * that means zero uploads or an unusable reply. Callers therefore get zeros only when the reply
 * supports them.
 */
#include "model/pending_uploads.h"

#include "model/json_read.h"

#include <limits>

namespace {

// Whether the reported options turn the disk cache off: 0 in the engine's numeric form, "off" as text.
bool cacheIsOff(const QJsonValue& mode)
{
    if (mode.isString())
        return mode.toString() == QLatin1String("off");
    // An empty optional is not equal to 0, so a mode that cannot be read as a number does not
    // count as off.
    return jsonread::integer(mode) == 0;
}

} // namespace

std::optional<PendingUploads> PendingUploads::fromVfsStats(const QJsonObject& stats, QString* error)
{
    const QJsonValue cache = stats.value(QStringLiteral("diskCache"));
    if (cache.isUndefined() || cache.isNull()) {
        if (cacheIsOff(stats.value(QStringLiteral("opt")).toObject().value(QStringLiteral("CacheMode"))))
            return PendingUploads{};
        if (error)
            *error = QStringLiteral("the reply has no \"diskCache\" although the cache is on");
        return std::nullopt;
    }
    // toObject gives an empty object for any other type; the isObject test below then refuses it.
    const QJsonObject counters = cache.toObject();
    const std::optional<qint64> inProgress =
        jsonread::integer(counters.value(QStringLiteral("uploadsInProgress")));
    const std::optional<qint64> queued = jsonread::integer(counters.value(QStringLiteral("uploadsQueued")));
    if (!cache.isObject() || !inProgress || !queued || *inProgress < 0 || *queued < 0) {
        if (error)
            *error = QStringLiteral("\"diskCache\" has no whole \"uploadsInProgress\" and \"uploadsQueued\"");
        return std::nullopt;
    }
    // Larger counters are capped at the int maximum, because narrowing them directly could give a
    // wrong or negative count.
    constexpr qint64 most = std::numeric_limits<int>::max();
    return PendingUploads{int(qMin(*inProgress, most)), int(qMin(*queued, most))};
}
