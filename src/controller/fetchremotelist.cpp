#include "controller/fetchremotelist.h"

#include "controller/api.h"
#include "util/dprint.h"
#include "util/rclone_path.h"
#include "util/service_slot.h"
#include "util/signal_wait.h"

#include <algorithm>

QString remoteListStateText(RemoteListState state)
{
    switch (state) {
    case RemoteListState::initial:
        return QStringLiteral("RemoteListState.initial");
    case RemoteListState::loading:
        return QStringLiteral("RemoteListState.loading");
    case RemoteListState::success:
        return QStringLiteral("RemoteListState.success");
    case RemoteListState::error:
        return QStringLiteral("RemoteListState.error");
    }
    return {};
}

FetchRemoteList& fetchRemoteListProvider()
{
    return ServiceSlot<FetchRemoteList>::get();
}

void FetchRemoteList::setState(RemoteListState state)
{
    m_state = state;
    emit changed();
}

QCoro::Task<void> FetchRemoteList::init()
{
    if (m_loadedOnce && (m_state == RemoteListState::success || m_state == RemoteListState::loading))
        co_return;
    co_await fetchAllRemoteDetails();
}

QCoro::Task<void> FetchRemoteList::fetchCurrent()
{
    co_await fetchAllRemoteDetails();
}

void FetchRemoteList::clear()
{
    m_remoteItems.clear();
    m_refusedAccount = false;
    m_refusal.clear();
    m_state = RemoteListState::initial;
    emit changed();
}

QCoro::Task<void> FetchRemoteList::fetchAllRemoteDetails()
{
    // A load that started before this call may have read the list as it was before the caller
    // changed it (a remote edited, created or deleted): the call is answered by a load that
    // starts after it, one for all the calls that come while the running load ends. A load that
    // read another engine than the selected one answers nobody.
    const quint64 request = ++m_requests;
    for (;;) {
        if (m_answered >= request)
            co_return;
        if (m_state != RemoteListState::loading)
            break;
        co_await signalEmitted(this, &FetchRemoteList::changed);
    }
    const quint64 covers = m_requests;
    m_loadingGeneration = API::engineGeneration();
    setState(RemoteListState::loading);
    // What another engine than the selected one answered is not the selected engine's list.
    const auto stale = [this] {
        if (m_loadingGeneration == API::engineGeneration())
            return false;
        m_remoteItems.clear();
        m_refusedAccount = false;
        setState(RemoteListState::initial);
        return true;
    };

    QStringList names;
    m_refusedAccount = false;
    m_refusal.clear();
    try {
        names = co_await API::fetchRemoteItems();
    } catch (const ApiError& e) {
        if (stale())
            co_return;
        m_refusedAccount = dynamic_cast<const AccountRefusedError*>(&e) != nullptr;
        const auto* refused = dynamic_cast<const RemoteListRefusedError*>(&e);
        m_refusal = refused ? refused->reason() : QString();
        m_loadedOnce = true;
        m_answered = std::max(m_answered, covers);
        setState(RemoteListState::error);
        co_return;
    }

    // Ask for every remote's details at once, then collect them in the names' order.
    std::vector<QCoro::Task<QJsonObject>> requests;
    requests.reserve(names.size());
    for (const QString& name : names)
        requests.push_back(API::fetchRemoteDetails(name));
    QList<RemoteItem> items;
    for (auto& request : requests) {
        const QJsonObject details = co_await std::move(request);
        const QString remoteName = details.value(QStringLiteral("remoteName")).toString();
        if (remoteName.isEmpty())
            continue;
        const QJsonValue type = details.value(QStringLiteral("type"));
        const QJsonValue provider = details.value(QStringLiteral("provider"));
        items.append(RemoteItem(remoteName, type.isString() ? type.toString() : QStringLiteral("unknown"),
                                false, details, QString(),
                                provider.isString() ? provider.toString() : QString()));
    }
    std::stable_sort(items.begin(), items.end(), [](const RemoteItem& a, const RemoteItem& b) {
        const bool aliasA = a.type.compare(QLatin1String("alias"), Qt::CaseInsensitive) == 0;
        const bool aliasB = b.type.compare(QLatin1String("alias"), Qt::CaseInsensitive) == 0;
        if (aliasA != aliasB)
            return aliasA;
        return a.currentRemoteName < b.currentRemoteName;
    });
    // The engine keeps what it made of a remote for a while: a view that lists a remote whose
    // set-up changed anew would meet its former target. What changed it (an edit here, a
    // terminal) may not have had the engine drop that yet.
    const bool setUpChanged = std::any_of(items.begin(), items.end(), [this](const RemoteItem& item) {
        const std::optional<RemoteItem> known = getRemoteItem(item.currentRemoteName);
        return known && known->options != item.options;
    });
    if (setUpChanged && !stale())
        co_await API::clearFsCache();
    if (stale())
        co_return;
    m_remoteItems = items;
    m_loadedOnce = true;
    m_answered = std::max(m_answered, covers);
    setState(RemoteListState::success);
}

std::optional<RemoteItem> FetchRemoteList::getRemoteItem(const QString& name) const
{
    for (const RemoteItem& item : m_remoteItems)
        if (item.currentRemoteName == name)
            return item;
    return std::nullopt;
}

std::optional<QString> FetchRemoteList::remoteType(const QString& name) const
{
    const std::optional<RemoteItem> item = getRemoteItem(name);
    if (!item)
        return std::nullopt;
    return item->type;
}

QCoro::Task<QString> firstGoneRemote(QStringList remotesOrRoots)
{
    QStringList remotes;
    for (const QString& entry : remotesOrRoots) {
        const QString name = deleteColonInString(entry);
        if (!name.isEmpty() && !isLocalFs(entry) && !name.startsWith(QLatin1Char(':')))
            remotes << name;
    }
    if (remotes.isEmpty())
        co_return QString();
    QStringList known;
    try {
        known = co_await API::fetchRemoteItems();
    } catch (const ApiError&) {
        co_return QString(); // the engine cannot tell: the work goes on and meets its own error
    }
    for (const QString& name : remotes) {
        if (known.contains(name))
            continue;
        // A list the engine refused to give reads as empty: the remote's own entry decides.
        if (co_await API::fetchRemoteDetails(name) == QJsonObject())
            co_return name;
    }
    co_return QString();
}
