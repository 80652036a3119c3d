#pragma once

#include "model/provider_item.h"
#include "util/ordered_json.h"

#include <QCoroTask>
#include <QList>

// The outcome of creating or editing a remote: whether the engine took it, and otherwise the
// engine's own reason (its "error" text), or the transport failure or status when it gave none.
struct RemoteSaveResult
{
    bool saved = false;
    QString error;
    bool nameTaken = false; // a new remote was refused: the engine has one of that name
};

// The engine's provider catalogue; creates, edits and deletes remotes. Every failure is
// logged at debug level and answered with false; nothing raises.
class RemoteController
{
public:
    static RemoteController& instance();

    // The backends in the engine's order; empty until the first successful reload. Editors
    // work on `ProviderItem::copy` of these.
    const QList<ProviderItem>& providers() const { return m_providers; }

    QCoro::Task<void> init();
    // Reloads the catalogue; a failed reload keeps the previous one.
    QCoro::Task<void> fetchProviders();
    // A new remote never replaces one the engine has: a taken name (or one that could not be
    // checked) is refused before anything is sent.
    QCoro::Task<bool> createRemote(QString name, ProviderItem provider);
    QCoro::Task<bool> updateRemote(QString name, ProviderItem provider);
    // The same, with the engine's reason when it refuses.
    QCoro::Task<RemoteSaveResult> createRemoteWithReason(QString name, ProviderItem provider);
    QCoro::Task<RemoteSaveResult> updateRemoteWithReason(QString name, ProviderItem provider);
    QCoro::Task<bool> deleteRemote(QString name);

    // Why the engine would refuse `name` for a new remote, as the user is told; empty when it
    // takes it. Letters, digits, "_", "-", ".", "+", "@" and spaces, not beginning with "-" or
    // a space and not ending with a space (the engine keeps a name without its outer spaces,
    // so such a remote could not be found under the name given).
    static QString remoteNameProblem(const QString& name);

    // The address at which the engine waits for a browser's sign-in, as its log (`logText`)
    // names it last: its local authorisation listener with the sign-in's state; empty when the
    // log names none.
    static QString signInAddress(const QString& logText);
    // Whether the backend signs in through a browser: it has the engine's OAuth options.
    static bool signsInWithBrowser(const ProviderItem& provider);

    // The sub-provider of a backend: the edited text of its option named "provider", or
    // empty when it has none.
    static QString getSelectedProvider(const ProviderItem& provider);
    // The options to send for `subProvider`, option name to trimmed text, in option order.
    static OrderedJsonObject getParameters(const ProviderItem& provider, const QString& subProvider);

private:
    friend class Services;
    RemoteController() = default;
    QList<ProviderItem> m_providers;
};
