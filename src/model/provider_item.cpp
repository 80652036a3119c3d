/*
 * Builds the option model of a backend from JSON, copies it for editing and decides which options
 * apply to a sub-provider. Control runs from ProviderItem::fromJson down through Option::fromJson
 * to Example::fromJson. The read helpers fill one field each and return false on a wrong value,
 * which the callers pass up as no value, so one bad entry rejects the whole backend. The message
 * is written where the problem is found. Option's constructor starts the edit text from the
 * default, so the fields have to be complete before an Option is built.
 */
#include "model/provider_item.h"

#include "model/json_read.h"

#include <QJsonArray>

namespace {

// Reads `key` of `json` into `target`; an absent key is an error when `required`, else keeps
// the default. Null counts as absent for the optional keys.
bool readText(const QJsonObject& json, const char* key, QString* target, bool required, QString* error)
{
    // A required key that is null falls through to the type test and fails there like a missing
    // one. An absent optional key leaves the target as the caller initialised it.
    const QJsonValue value = json.value(QLatin1String(key));
    if ((value.isUndefined() || value.isNull()) && !required)
        return true;
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("\"%1\" is missing or not a text").arg(QLatin1String(key));
        return false;
    }
    *target = value.toString();
    return true;
}

// Unlike readText, this keeps "no value" apart from an empty text, and it resets the target when
// the key is absent or null.
bool readNullableText(const QJsonObject& json, const char* key, std::optional<QString>* target,
                      QString* error)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        *target = std::nullopt;
        return true;
    }
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key));
        return false;
    }
    *target = value.toString();
    return true;
}

bool readBool(const QJsonObject& json, const char* key, bool* target, QString* error)
{
    const std::optional<bool> value = jsonread::boolean(json.value(QLatin1String(key)));
    if (!value) {
        if (error)
            *error = QStringLiteral("\"%1\" is missing or not a bool").arg(QLatin1String(key));
        return false;
    }
    *target = *value;
    return true;
}

// Only absence and null are forgiven, leaving the target's default; a value of another type still
// fails in readBool.
bool readOptionalBool(const QJsonObject& json, const char* key, bool* target, QString* error)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    return readBool(json, key, target, error);
}

} // namespace

// Compares case-sensitively. The suffix tests look at the end of the name only: "account_key" is a
// secret, "access_key_id" and "token_url" are not.
bool isSecretOptionName(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("secret_access_key"), QStringLiteral("client_secret"), QStringLiteral("token"),
        QStringLiteral("key_pem"),           QStringLiteral("pass"),          QStringLiteral("password")};
    return names.contains(name) || name.endsWith(QLatin1String("_secret")) ||
           name.endsWith(QLatin1String("_key"));
}

bool Option::isSecret() const
{
    return isPassword || isSecretOptionName(name);
}

std::optional<Example> Example::fromJson(const QJsonObject& json, QString* error)
{
    Example example;
    // The chain stops at the first failure, so `error` describes that one key.
    if (!readText(json, "Value", &example.value, true, error) ||
        !readText(json, "Help", &example.help, true, error) ||
        !readNullableText(json, "Provider", &example.provider, error))
        return std::nullopt;
    return example;
}

Option::Option(OptionFields fields) : OptionFields(std::move(fields))
{
    // Reads the inherited member, which the base initialiser has already filled; the parameter has
    // been moved from by now.
    controller.text = defaultStr;
}

Option Option::copy(const Option& other)
{
    // Passing only the base part runs the constructor again, which gives the copy its own
    // controller at the default text. The changed flag lies outside that part and has to be
    // carried over by hand.
    Option copy(static_cast<const OptionFields&>(other)); // examples are values: fresh copies
    copy.isChanged = other.isChanged;
    return copy;
}

std::optional<Option> Option::fromJson(const QJsonObject& json, QString* error)
{
    OptionFields fields;
    const QJsonValue examples = json.value(QStringLiteral("Examples"));
    // An absent key gives an empty list, while null leaves the optional without a value; the two
    // stay distinguishable for users of the field.
    if (examples.isUndefined()) {
        fields.examples = QList<Example>{};
    } else if (examples.isArray()) {
        QList<Example> list;
        for (const QJsonValue& entry : examples.toArray()) {
            if (!entry.isObject()) {
                if (error)
                    *error = QStringLiteral("an entry of \"Examples\" is not an object");
                return std::nullopt;
            }
            std::optional<Example> example = Example::fromJson(entry.toObject(), error);
            if (!example)
                return std::nullopt;
            list.append(*example);
        }
        fields.examples = list;
    } else if (!examples.isNull()) {
        if (error)
            *error = QStringLiteral("\"Examples\" is not a list");
        return std::nullopt;
    }
    if (!readText(json, "Name", &fields.name, true, error) ||
        !readText(json, "FieldName", &fields.fieldName, false, error) ||
        !readText(json, "Help", &fields.help, true, error) ||
        !readNullableText(json, "Groups", &fields.groups, error) ||
        !readNullableText(json, "Provider", &fields.provider, error) ||
        !readBool(json, "Required", &fields.required, error) ||
        !readBool(json, "IsPassword", &fields.isPassword, error) ||
        !readBool(json, "Advanced", &fields.advanced, error) ||
        !readOptionalBool(json, "Sensitive", &fields.isSensitive, error) ||
        !readText(json, "Type", &fields.type, true, error) ||
        !readText(json, "DefaultStr", &fields.defaultStr, false, error))
        return std::nullopt;
    // Done before the Option is built, so that the help fits on one line in every copy.
    fields.help.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Option(std::move(fields));
}

std::optional<ProviderItem> ProviderItem::fromJson(const QJsonObject& json, QString* error)
{
    ProviderItem item;
    const QJsonValue options = json.value(QStringLiteral("Options"));
    // Absent or null means a backend without options, not an error.
    if (!options.isUndefined() && !options.isNull()) {
        if (!options.isArray()) {
            if (error)
                *error = QStringLiteral("\"Options\" is not a list");
            return std::nullopt;
        }
        for (const QJsonValue& entry : options.toArray()) {
            if (!entry.isObject()) {
                if (error)
                    *error = QStringLiteral("an entry of \"Options\" is not an object");
                return std::nullopt;
            }
            std::optional<Option> option = Option::fromJson(entry.toObject(), error);
            if (!option)
                return std::nullopt;
            // Keeps the order of the catalogue.
            item.options.append(std::move(*option));
        }
    }
    if (!readText(json, "Name", &item.name, true, error) ||
        !readText(json, "Description", &item.description, true, error) ||
        !readText(json, "Prefix", &item.prefix, false, error))
        return std::nullopt;

    if (item.name == QLatin1String("s3")) {
        // An S3 remote cannot be saved without its storage vendor.
        for (Option& option : item.options)
            if (option.name == QLatin1String("provider"))
                option.required = true;
    } else if (item.name == QLatin1String("dropbox")) {
        // This option does not come from the JSON, so each field that differs from its default is
        // set here. The default text has to be in place before Option(business) copies it into the
        // edit text. The entry goes after the options that were read.
        OptionFields business;
        business.name = QStringLiteral("dropbox_business");
        business.fieldName = QStringLiteral("dropbox_business");
        business.help = QStringLiteral("Set to true if you are using Dropbox Business.");
        business.type = QStringLiteral("bool");
        business.defaultStr = QStringLiteral("false");
        business.advanced = true;
        item.options.append(Option(business));
    }
    // Runs for every backend, whatever its name, and overrides the "Advanced" value that was read.
    for (Option& option : item.options)
        if (option.name == QLatin1String("client_id") || option.name == QLatin1String("client_secret"))
            option.advanced = true;
    return item;
}

ProviderItem ProviderItem::copy(const ProviderItem& other)
{
    ProviderItem copy;
    copy.name = other.name;
    copy.description = other.description;
    copy.prefix = other.prefix;
    copy.options.reserve(other.options.size());
    // Copying the list directly would bypass Option::copy, which is what restarts each edit text
    // at its default.
    for (const Option& option : other.options)
        copy.options.append(Option::copy(option));
    return copy;
}

bool shouldShowOption(const std::optional<QString>& filter, const QString& subProvider)
{
    if (!filter || filter->isEmpty())
        return true;
    // Names are not trimmed: "a, b" lists "a" and " b".
    QStringList names = filter->split(QLatin1Char(','));
    // The mark stands once, before the first name, but negates the whole list: "!a,b" splits into
    // "!a" and "b", becomes "a" and "b", and so hides the option for "a" and for "b" and shows it
    // for "c". An empty sub-provider is shown by "!a,b" and hidden by "a,b".
    if (filter->startsWith(QLatin1Char('!'))) {
        names[0] = names[0].mid(1);
        return !names.contains(subProvider);
    }
    return names.contains(subProvider);
}
