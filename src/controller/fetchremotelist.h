#pragma once

#include "model/remote_item.h"
#include "util/rclone_path.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

enum class RemoteListState { initial, loading, success, error };
QString remoteListStateText(RemoteListState state);

// The remotes configured in the selected engine, with a load state that views watch.
class FetchRemoteList : public QObject, public ConfiguredRemoteTypes
{
    Q_OBJECT
public:
    const QList<RemoteItem>& remoteItems() const { return m_remoteItems; }
    RemoteListState remoteListState() const { return m_state; }
    bool loadedOnce() const { return m_loadedOnce; }
    // Whether the last load failed because the engine refused the account.
    bool refusedAccount() const { return m_refusedAccount; }
    // The engine's words when it refused the list (it cannot read its configuration); empty
    // otherwise.
    const QString& refusal() const { return m_refusal; }

    // Reloads the list and waits for a load that started after the call: a load that runs
    // already may have read the names before a change, so another one follows it, one for all
    // the calls that come meanwhile.
    QCoro::Task<void> fetchAllRemoteDetails();
    // Loads unless a load succeeded or runs.
    QCoro::Task<void> init();
    // Loads the list as the engine has it now and waits for it (as `fetchAllRemoteDetails`).
    QCoro::Task<void> fetchCurrent();
    std::optional<RemoteItem> getRemoteItem(const QString& name) const;
    std::optional<QString> remoteType(const QString& name) const override;
    // Forgets the list: no engine is selected any more.
    void clear();

signals:
    void changed();

private:
    friend class Services;
    FetchRemoteList() = default;
    void setState(RemoteListState state);

    QList<RemoteItem> m_remoteItems;
    RemoteListState m_state = RemoteListState::initial;
    bool m_loadedOnce = false;
    bool m_refusedAccount = false;
    QString m_refusal;
    quint64 m_loadingGeneration = 0; // the engine the running load reads
    quint64 m_requests = 0;          // the loads asked for so far
    quint64 m_answered = 0;          // the requests a finished load answered
};

FetchRemoteList& fetchRemoteListProvider();

// The first of `remotesOrRoots` (remote names, with or without their ":", or local roots) that
// the selected engine has no remote of; empty when it has them all or cannot be asked. Local
// roots always exist.
QCoro::Task<QString> firstGoneRemote(QStringList remotesOrRoots);
