#pragma once

#include "model/text_editing_controller.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One suggested value of a backend option.
struct Example
{
    QString value; // "Value"
    QString help;  // "Help"
    // "Provider": the sub-providers the example is meant for, in the same form as an option's
    // filter (see shouldShowOption); null or empty: all of them.
    std::optional<QString> provider;

    static std::optional<Example> fromJson(const QJsonObject& json, QString* error = nullptr);
    bool operator==(const Example&) const = default;
};

// The stored fields of an option, as the engine's provider catalogue describes it.
struct OptionFields
{
    QString name;                           // "Name": the key the value is sent under
    QString fieldName;                      // "FieldName"
    QString help;                           // "Help", line feeds turned into blanks
    std::optional<QString> groups;          // "Groups"
    std::optional<QString> provider;        // "Provider": the sub-provider filter
    bool required = false;                  // "Required"
    bool isPassword = false;                // "IsPassword"
    bool isSensitive = false;               // "Sensitive" (newer engines; absent means false): not a
                                            // secret, but kept out of logs
    bool advanced = false;                  // "Advanced"
    QString type;                           // "Type": "bool", "string", "int", "Duration", ...
    QString defaultStr;                     // "DefaultStr"
    std::optional<QList<Example>> examples; // "Examples"
};

// One configuration option of a backend, with the text being edited for it.
class Option : public OptionFields
{
public:
    // The edited text starts at the default text; the option is unchanged.
    explicit Option(OptionFields fields = {});

    // A copy for another editor: the same stored fields and changed flag, its own text
    // starting at the default text (not at the source's edited text).
    static Option copy(const Option& other);
    static std::optional<Option> fromJson(const QJsonObject& json, QString* error = nullptr);

    // Whether the value is a secret: marked a password by the catalogue, or named like one of
    // the engine's keys and tokens that it stores as typed (see isSecretOptionName). Secrets
    // are typed blind, never logged and sent exactly as typed. What newer engines merely mark
    // sensitive (a host, a user name, an access key id) is shown.
    bool isSecret() const;

    TextEditingController controller;
    bool isChanged = false; // set once a value was typed, picked or filled in; only changed options are sent
};

// The engine's secret option names: "secret_access_key", "client_secret", "token", "key_pem",
// "pass", "password", and every name ending in "_secret" or "_key".
bool isSecretOptionName(const QString& name);

// One backend of the engine's provider catalogue.
class ProviderItem
{
public:
    QString name;        // "Name": sent as the remote's "type"
    QString description; // "Description"
    QString prefix;      // "Prefix"
    QList<Option> options;

    // Reads one entry of the "providers" list, with the program's adjustments: the "s3"
    // sub-provider is required, "dropbox" gets its "dropbox_business" switch, and the OAuth
    // client id and secret are advanced everywhere. No value (and `error` set) when a
    // required key is missing or a value has another type.
    static std::optional<ProviderItem> fromJson(const QJsonObject& json, QString* error = nullptr);
    // A deep copy: every option through `Option::copy`.
    static ProviderItem copy(const ProviderItem& other);
};

// Whether an option with the provider filter `filter` applies to `subProvider`: an absent or
// empty filter applies to all; "a,b" to the listed ones; "!a,b" to all but the listed ones.
// Names are compared whole and case-sensitively.
bool shouldShowOption(const std::optional<QString>& filter, const QString& subProvider);
