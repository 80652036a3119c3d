/*
 * Feeds hand-built engine replies through ProviderItem::fromJson and checks how the options come
 * out, how they are copied, and which of them are filtered or secret. The option and backend
 * helpers make well-formed JSON, which the tests then alter. A read gives either a whole item or
 * no value, so one bad key in one option is enough to lose the backend. The filter and secret
 * rules are written as tables of input and expected result.
 */
#include "model/provider_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// An omitted provider is still written, as an empty text, which differs from a missing key; a test
// that wants the key absent has to remove it. "Sensitive" is not written at all, so tests about it
// insert it themselves.
QJsonObject option(const QString& name, bool required = false, const QString& provider = {})
{
    return QJsonObject{{"Name", name},
                       {"Help", "first line\nsecond line"},
                       {"Provider", provider},
                       {"Required", required},
                       {"IsPassword", false},
                       {"Advanced", false},
                       {"Type", "string"},
                       {"DefaultStr", "dflt"},
                       {"Examples", QJsonArray{QJsonObject{{"Value", "AWS"}, {"Help", "Amazon"}}}}};
}

QJsonObject backend(const QString& name, const QJsonArray& options)
{
    return QJsonObject{
        {"Name", name}, {"Description", name + " storage"}, {"Prefix", name}, {"Options", options}};
}

// Returns a pointer into the item's own list, valid only while the item lives and its options stay
// unmodified. The first match wins, and an unknown name gives nullptr.
const Option* find(const ProviderItem& item, const QString& name)
{
    for (const Option& option : item.options)
        if (option.name == name)
            return &option;
    return nullptr;
}

} // namespace

TEST(ProviderItem, ReadsABackendWithTheProgramsAdjustments)
{
    // The same four options go through three backends, so any difference in the result comes from
    // the backend's name. "region" is the control that must not become advanced.
    const QJsonArray options{option("provider"), option("client_id"), option("client_secret"),
                             option("region")};
    for (const QString& name : {QStringLiteral("s3"), QStringLiteral("dropbox"), QStringLiteral("drive")}) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<ProviderItem> item = ProviderItem::fromJson(backend(name, options));
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->name, name);
        EXPECT_EQ(item->description, name + " storage");
        // Only S3 must have its vendor chosen.
        EXPECT_EQ(find(*item, "provider")->required, name == "s3");
        // The OAuth client settings are advanced everywhere.
        EXPECT_TRUE(find(*item, "client_id")->advanced);
        EXPECT_TRUE(find(*item, "client_secret")->advanced);
        EXPECT_FALSE(find(*item, "region")->advanced);
        // Only Dropbox gets the business switch, after the engine's options.
        EXPECT_EQ(item->options.size(), name == "dropbox" ? 5 : 4);
        if (name == "dropbox") {
            // Taken by position rather than by name, which pins the switch to the end of the list.
            const Option& business = item->options.last();
            EXPECT_EQ(business.name, QStringLiteral("dropbox_business"));
            EXPECT_EQ(business.type, QStringLiteral("bool"));
            EXPECT_EQ(business.defaultStr, QStringLiteral("false"));
            EXPECT_EQ(business.controller.text, QStringLiteral("false"));
            EXPECT_TRUE(business.advanced);
            EXPECT_FALSE(business.required);
            EXPECT_FALSE(business.provider.has_value());
        }
    }

    // Kept in a named variable because region refers into its option list and must not outlive it.
    const std::optional<ProviderItem> item = ProviderItem::fromJson(backend("s3", options));
    const Option& region = *find(*item, "region");
    // The newline in the help text becomes a single space.
    EXPECT_EQ(region.help, QStringLiteral("first line second line"));
    EXPECT_EQ(region.controller.text, QStringLiteral("dflt"));
    EXPECT_FALSE(region.isChanged);
    ASSERT_TRUE(region.examples.has_value());
    EXPECT_EQ(*region.examples, (QList<Example>{{"AWS", "Amazon"}}));
}

TEST(ProviderItem, MissingOrMistypedKeysFailTheRead)
{
    // Leaves only the keys an option cannot do without.
    QJsonObject minimal = option("x");
    for (const char* key : {"Provider", "DefaultStr", "Examples"})
        minimal.remove(key);
    {
        const std::optional<ProviderItem> item = ProviderItem::fromJson(
            QJsonObject{{"Name", "alias"}, {"Description", "d"}, {"Options", QJsonArray{minimal}}});
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->prefix, QString());
        // A missing "Provider" leaves no filter, while missing "DefaultStr" and "Examples" give an
        // empty text and an empty list. Comparing the optional list with a plain one also demands
        // that a value is present.
        EXPECT_FALSE(item->options[0].provider.has_value());
        EXPECT_EQ(item->options[0].defaultStr, QString());
        EXPECT_EQ(item->options[0].examples, QList<Example>());
        EXPECT_TRUE(
            ProviderItem::fromJson(QJsonObject{{"Name", "n"}, {"Description", "d"}})->options.isEmpty());
    }
    const char* required[] = {"Name", "Help", "Required", "IsPassword", "Advanced", "Type"};
    for (const char* key : required) {
        QJsonObject broken = minimal;
        broken.remove(key);
        EXPECT_FALSE(ProviderItem::fromJson(backend("b", {broken})).has_value()) << key << " missing";
        // The key is back, but as an array, which is wrong for the text keys and the flags alike,
        // so one value serves all six.
        broken.insert(key, QJsonArray{});
        EXPECT_FALSE(ProviderItem::fromJson(backend("b", {broken})).has_value()) << key << " mistyped";
    }
    QJsonObject noDescription = backend("b", {minimal});
    noDescription.remove("Description");
    EXPECT_FALSE(ProviderItem::fromJson(noDescription).has_value());
    // Being optional covers absence only: a "Provider" that is present must be text, or the whole
    // backend is refused.
    QJsonObject numberProvider = minimal;
    numberProvider.insert("Provider", 3);
    EXPECT_FALSE(ProviderItem::fromJson(backend("b", {numberProvider})).has_value());
}

TEST(ProviderItem, CopiesHaveTheirOwnTextStartingAtTheDefault)
{
    ProviderItem source = *ProviderItem::fromJson(backend("s3", {option("region")}));
    // Text and flag both leave their initial state, so the checks below can tell which of them a
    // copy takes over: the flag comes along, the text restarts at defaultStr.
    source.options[0].controller.text = QStringLiteral("edited");
    source.options[0].isChanged = true;

    ProviderItem copy = ProviderItem::copy(source);
    EXPECT_EQ(copy.options[0].controller.text, QStringLiteral("dflt"));
    EXPECT_TRUE(copy.options[0].isChanged);
    EXPECT_EQ(copy.options[0].examples, source.options[0].examples);

    // Made before copy is edited. If the two shared one controller, "typed" would show up in
    // copyOfCopy as well.
    ProviderItem copyOfCopy = ProviderItem::copy(copy);
    copy.options[0].controller.text = QStringLiteral("typed");
    EXPECT_EQ(copyOfCopy.options[0].controller.text, QStringLiteral("dflt"));
    EXPECT_EQ(source.options[0].controller.text, QStringLiteral("edited"));
}

TEST(ProviderItem, ShouldShowOptionByFilter)
{
    struct Case
    {
        std::optional<QString> filter;
        const char* subProvider;
        bool applies;
    };
    // A missing or empty filter applies to every sub-provider. Otherwise it is a comma-separated
    // list of exact names: "aws" does not match "AWS", and "AWS, Ceph" does not match "Ceph"
    // because the space stays part of the entry. A leading "!" reverses the whole list, not just
    // its first name, so "!AWS,Ceph" hides Ceph too and shows Minio.
    const Case cases[] = {
        {std::nullopt, "AWS", true},  {QString(), "", true},        {"AWS,Ceph", "AWS", true},
        {"AWS,Ceph", "Ceph", true},   {"AWS,Ceph", "Minio", false}, {"AWS,Ceph", "aws", false},
        {"AWS,Ceph", "", false},      {"!AWS,Ceph", "AWS", false},  {"!AWS,Ceph", "Ceph", false},
        {"!AWS,Ceph", "Minio", true}, {"!Ceph", "", true},          {"AWS, Ceph", "Ceph", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shouldShowOption(c.filter, c.subProvider), c.applies)
            << c.filter.value_or("<null>").toStdString() << " / " << c.subProvider;
}

TEST(ProviderItem, SecretsByPasswordFlagOrByTheEnginesSecretNames)
{
    struct Case
    {
        const char* name;
        bool isPassword;
        std::optional<bool> sensitive; // absent: the key is not in the reply (older engines)
        bool secret;
    };
    // Either the password flag or a listed name makes an option secret: "remote" becomes one by
    // the flag alone, "token" by its name alone. Names must match as a whole, so "tokens" stays an
    // ordinary option.
    const Case cases[] = {
        {"region", false, std::nullopt, false},
        {"remote", true, std::nullopt, true},
        {"remote", false, true, false}, // sensitive is not secret: a host, a user
        {"user", false, true, false},
        {"access_key_id", false, true, false},
        {"secret_access_key", false, true, true},
        {"remote", false, false, false},
        {"secret_access_key", false, std::nullopt, true},
        {"client_secret", false, std::nullopt, true},
        {"token", false, std::nullopt, true},
        {"key_pem", false, std::nullopt, true},
        {"pass", false, std::nullopt, true},
        {"password", false, std::nullopt, true},
        {"app_secret", false, std::nullopt, true},
        {"sse_customer_key", false, std::nullopt, true},
        {"access_key_id", false, std::nullopt, false}, // an identifier, not a key
        {"tokens", false, std::nullopt, false},
        {"Password", false, std::nullopt, false}, // names are compared exactly
    };
    for (const Case& c : cases) {
        QJsonObject json = option(QString::fromUtf8(c.name));
        json.insert("IsPassword", c.isPassword);
        // Inserted only when the case has a value, since a missing key and a false one are
        // separate inputs that must both leave isSensitive false.
        if (c.sensitive)
            json.insert("Sensitive", *c.sensitive);
        const std::optional<ProviderItem> item = ProviderItem::fromJson(backend("b", {json}));
        ASSERT_TRUE(item.has_value()) << c.name;
        EXPECT_EQ(item->options[0].isSecret(), c.secret) << c.name;
        // The flags survive the editor's copy.
        EXPECT_EQ(ProviderItem::copy(*item).options[0].isSecret(), c.secret) << c.name;
        EXPECT_EQ(ProviderItem::copy(*item).options[0].isSensitive, c.sensitive.value_or(false)) << c.name;
    }
    QJsonObject mistyped = option("x");
    mistyped.insert("Sensitive", "yes");
    EXPECT_FALSE(ProviderItem::fromJson(backend("b", {mistyped})).has_value());
}

// An example may name the sub-providers it is meant for, in the options' own filter form.
TEST(ProviderItem, ExamplesKeepTheirProviderFilter)
{
    QJsonObject json = option("endpoint");
    json.insert("Examples",
                QJsonArray{QJsonObject{{"Value", "a.example"}, {"Help", "A"}, {"Provider", "Dreamhost"}},
                           QJsonObject{{"Value", "b.example"}, {"Help", "B"}, {"Provider", "!AWS,Ceph"}},
                           QJsonObject{{"Value", "c.example"}, {"Help", "C"}, {"Provider", ""}},
                           QJsonObject{{"Value", "d.example"}, {"Help", "D"}}});
    const std::optional<ProviderItem> item = ProviderItem::fromJson(backend("s3", {json}));
    ASSERT_TRUE(item.has_value());
    // Read from a copy, so the checks also show that copying keeps each example's filter.
    const QList<Example> examples = *ProviderItem::copy(*item).options[0].examples;
    ASSERT_EQ(examples.size(), 4);
    EXPECT_EQ(examples[0].provider, QStringLiteral("Dreamhost"));
    EXPECT_EQ(examples[1].provider, QStringLiteral("!AWS,Ceph"));
    // An empty filter stays distinct from an absent one, although both let every sub-provider
    // through.
    EXPECT_EQ(examples[2].provider, QString());
    EXPECT_EQ(examples[3].provider, std::nullopt);
    // "a.example" drops out because its filter names Dreamhost only, while "!AWS,Ceph" excludes
    // just those two and so lets Minio pass.
    QStringList forMinio;
    for (const Example& example : examples)
        if (shouldShowOption(example.provider, QStringLiteral("Minio")))
            forMinio << example.value;
    EXPECT_EQ(forMinio, (QStringList{"b.example", "c.example", "d.example"}));

    json.insert("Examples", QJsonArray{QJsonObject{{"Value", "x"}, {"Help", "X"}, {"Provider", 3}}});
    EXPECT_FALSE(ProviderItem::fromJson(backend("s3", {json})).has_value());
}
