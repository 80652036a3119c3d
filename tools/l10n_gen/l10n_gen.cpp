// Build-time generator of the message catalogue.
//
// Reads the argument table (message_arguments.json) and one data file per language
// (app_<locale>.json) and writes C++: the abstract AppLocalizations with one member per key,
// one concrete class per language, a factory by locale name and a header for the tests.
//
//   velloram_l10n_gen --arguments <message_arguments.json> --out <dir> <app_xx.json>...
//
// Data file rules, checked here so that a faulty file stops the build with a clear message:
// - English defines the keys; every other file may only use English keys.
// - Every language except zh_TW defines every key; zh_TW derives from zh and may leave keys out.
// - A fixed text is a string; a parametrised message is a string with placeholders {argName};
//   "{{" and "}}" stand for literal braces. A placeholder must name an argument of its key.
// - A message whose English value is an object {"zero", "one", "other"} is a plural message;
//   every language gives the same three forms.
// - No text may be empty, no key may appear twice in a file.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

struct Argument
{
    QString name;
    bool isInteger = false;
};

// One piece of a message: literal text, or the argument with that name.
struct Piece
{
    bool isArgument = false;
    QString text;
};

struct Message
{
    QString key;
    bool isPlural = false;
    std::vector<Piece> text;             // fixed or parametrised
    std::vector<Piece> zero, one, other; // plural forms
};

struct Language
{
    QString locale;    // "en", "zh_TW", ...
    QString className; // "AppLocalizationsEn", ...
    QString file;
    std::vector<Message> messages; // in the file's order
    std::map<QString, size_t> byKey;
};

const QStringList kLocales = {"en", "de", "es", "fr", "ja", "ko", "zh", "zh_TW"};
const QString kPartialLocale = "zh_TW";
const QString kPartialBase = "zh";

QStringList g_errors;

void fail(const QString& message)
{
    g_errors << message;
}

QString classNameFor(const QString& locale)
{
    QString name = "AppLocalizations";
    for (const QString& part : locale.split('_')) {
        name += part.left(1).toUpper() + part.mid(1).toLower();
    }
    return name;
}

// Keys that are reserved words in C++ or macros in the Windows headers get a trailing "_".
QString memberName(const QString& key)
{
    static const std::set<QString> reserved = {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
        "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval",
        "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
        "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
        "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace",
        "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
        "public", "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
        "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw",
        "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
        "volatile", "wchar_t", "while", "xor", "xor_eq",
        // Windows header macros that would swallow a member of the same name.
        "interface", "near", "far", "small", "hyper", "pascal", "cdecl",
        // Members the base class defines itself.
        "localeName", "current", "of"};
    return reserved.count(key) ? key + "_" : key;
}

// Scans the top level of a JSON object for its keys in file order. QJsonObject keeps its keys
// sorted and drops duplicates, so order and duplicates are read from the text itself.
std::optional<QStringList> topLevelKeys(const QString& text, const QString& file)
{
    QStringList keys;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '"') {
            qsizetype j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                if (text[j] == '\\') {
                    ++j;
                }
            }
            if (depth == 1 && expectKey) {
                keys << QJsonDocument::fromJson(("[" + text.mid(i, j - i + 1) + "]").toUtf8())
                            .array()
                            .at(0)
                            .toString();
            }
            expectKey = false;
            i = j;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = (c == '{' && depth == 1);
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    std::set<QString> seen;
    for (const QString& key : keys) {
        if (!seen.insert(key).second) {
            fail(QString("%1: key \"%2\" appears more than once").arg(file, key));
        }
    }
    return keys;
}

// Splits a text into literal pieces and placeholders.
std::optional<std::vector<Piece>> parseText(const QString& text, const std::vector<Argument>& arguments,
                                            const QString& where)
{
    std::vector<Piece> pieces;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            pieces.push_back({false, literal});
            literal.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            literal += '{';
            ++i;
        } else if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
            literal += '}';
            ++i;
        } else if (c == '{') {
            const qsizetype end = text.indexOf('}', i);
            if (end < 0) {
                fail(QString("%1: unclosed \"{\" (write \"{{\" for a literal brace)").arg(where));
                return std::nullopt;
            }
            const QString name = text.mid(i + 1, end - i - 1);
            bool known = false;
            for (const Argument& argument : arguments) {
                known = known || argument.name == name;
            }
            if (!known) {
                QStringList names;
                for (const Argument& argument : arguments) {
                    names << argument.name;
                }
                fail(QString("%1: placeholder {%2} is not an argument of this message (arguments: %3)")
                         .arg(where, name, names.isEmpty() ? QString("none") : names.join(", ")));
                return std::nullopt;
            }
            flush();
            pieces.push_back({true, name});
            i = end;
        } else if (c == '}') {
            fail(QString("%1: lone \"}\" (write \"}}\" for a literal brace)").arg(where));
            return std::nullopt;
        } else {
            literal += c;
        }
    }
    flush();
    return pieces;
}

std::optional<QJsonDocument> readJson(const QString& path, QString* text = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QString("%1: cannot be read").arg(path));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fail(QString("%1: not a JSON object (%2 at offset %3)")
                 .arg(path, error.errorString())
                 .arg(error.offset));
        return std::nullopt;
    }
    if (text) {
        *text = QString::fromUtf8(bytes);
    }
    return document;
}

// message_arguments.json: {"key": ["name: int", "other: text"], ...}
std::map<QString, std::vector<Argument>> readArguments(const QString& path)
{
    std::map<QString, std::vector<Argument>> table;
    const auto document = readJson(path);
    if (!document) {
        return table;
    }
    const QJsonObject object = document->object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::vector<Argument> arguments;
        for (const QJsonValue& value : it.value().toArray()) {
            const QStringList parts = value.toString().split(':');
            const QString type = parts.value(1).trimmed();
            if (parts.size() != 2 || (type != "int" && type != "text")) {
                fail(QString("%1: argument \"%2\" of \"%3\" must read \"name: int\" or \"name: text\"")
                         .arg(path, value.toString(), it.key()));
                continue;
            }
            arguments.push_back({parts[0].trimmed(), type == "int"});
        }
        if (arguments.empty()) {
            fail(QString("%1: \"%2\" has no arguments").arg(path, it.key()));
        }
        table[it.key()] = arguments;
    }
    return table;
}

std::optional<std::vector<Piece>> readForm(const QJsonValue& value, const std::vector<Argument>& arguments,
                                           const QString& where)
{
    if (!value.isString()) {
        fail(QString("%1: must be a text").arg(where));
        return std::nullopt;
    }
    if (value.toString().isEmpty()) {
        fail(QString("%1: text is empty").arg(where));
        return std::nullopt;
    }
    return parseText(value.toString(), arguments, where);
}

// Reads one data file. `english` is null while English itself is read.
std::optional<Language> readLanguage(const QString& path, const QString& locale,
                                     const std::map<QString, std::vector<Argument>>& argumentTable,
                                     const Language* english)
{
    QString text;
    const auto document = readJson(path, &text);
    if (!document) {
        return std::nullopt;
    }
    const auto keys = topLevelKeys(text, path);
    if (!keys) {
        return std::nullopt;
    }
    const QJsonObject object = document->object();
    Language language{locale, classNameFor(locale), path, {}, {}};
    const QString fileName = QFileInfo(path).fileName();
    for (const QString& key : *keys) {
        const QJsonValue value = object.value(key);
        const QString where = QString("%1: \"%2\"").arg(fileName, key);
        const Message* reference = nullptr;
        if (english) {
            auto it = english->byKey.find(key);
            if (it == english->byKey.end()) {
                fail(QString("%1 is not a key of app_en.json").arg(where));
                continue;
            }
            reference = &english->messages[it->second];
        }
        if (language.byKey.count(key)) {
            continue; // reported as a duplicate
        }
        const auto argIt = argumentTable.find(key);
        const std::vector<Argument> noArguments;
        const std::vector<Argument>& arguments = argIt == argumentTable.end() ? noArguments : argIt->second;
        Message message;
        message.key = key;
        message.isPlural = reference ? reference->isPlural : value.isObject();
        bool ok = true;
        if (message.isPlural) {
            const QJsonObject forms = value.toObject();
            if (!value.isObject() || forms.size() != 3 || !forms.contains("zero") || !forms.contains("one") ||
                !forms.contains("other")) {
                fail(QString("%1: a plural message is an object with exactly \"zero\", \"one\" and \"other\"")
                         .arg(where));
                continue;
            }
            if (arguments.size() != 1 || !arguments[0].isInteger) {
                fail(QString("%1: a plural message takes exactly one integer argument in "
                             "message_arguments.json")
                         .arg(where));
                continue;
            }
            auto zero = readForm(forms.value("zero"), arguments, where + " zero");
            auto one = readForm(forms.value("one"), arguments, where + " one");
            auto other = readForm(forms.value("other"), arguments, where + " other");
            ok = zero && one && other;
            if (ok) {
                message.zero = *zero;
                message.one = *one;
                message.other = *other;
            }
        } else {
            auto pieces = readForm(value, arguments, where);
            ok = pieces.has_value();
            if (ok) {
                message.text = *pieces;
            }
        }
        if (ok) {
            language.byKey[key] = language.messages.size();
            language.messages.push_back(std::move(message));
        }
    }
    if (!english) {
        for (const auto& [key, arguments] : argumentTable) {
            if (!language.byKey.count(key) && !object.contains(key)) {
                fail(QString("%1: lacks the parametrised message \"%2\" of message_arguments.json")
                         .arg(fileName, key));
            }
        }
    } else if (locale != kPartialLocale) {
        QStringList missing;
        for (const Message& message : english->messages) {
            if (!object.contains(message.key)) {
                missing << message.key;
            }
        }
        if (!missing.isEmpty()) {
            fail(QString("%1: lacks %2 key(s) that app_en.json has: %3")
                     .arg(fileName)
                     .arg(missing.size())
                     .arg(missing.join(", ")));
        }
    }
    return language;
}

// A C++ UTF-16 string literal body for `text`.
QString cppLiteral(const QString& text)
{
    QString out;
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        if (cp == '\\') {
            out += "\\\\";
        } else if (cp == '"') {
            out += "\\\"";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp == 0x7f) {
            out += QString("\\%1").arg(cp, 3, 8, QChar('0'));
        } else if (cp < 0x80) {
            out += QChar(cp);
        } else if (cp <= 0xffff) {
            out += QString("\\u%1").arg(cp, 4, 16, QChar('0'));
        } else {
            out += QString("\\U%1").arg(cp, 8, 16, QChar('0'));
        }
    }
    return out;
}

QString expression(const std::vector<Piece>& pieces, const std::vector<Argument>& arguments)
{
    QStringList terms;
    for (const Piece& piece : pieces) {
        if (!piece.isArgument) {
            terms << QString("QStringLiteral(\"%1\")").arg(cppLiteral(piece.text));
            continue;
        }
        bool isInteger = false;
        for (const Argument& argument : arguments) {
            if (argument.name == piece.text) {
                isInteger = argument.isInteger;
            }
        }
        // Integers in plain decimal: a leading minus when negative, no digit grouping.
        terms << (isInteger ? QString("QString::number(%1)").arg(piece.text) : piece.text);
    }
    return terms.join(" + ");
}

bool uses(const Message& message, const QString& name)
{
    for (const auto* pieces : {&message.text, &message.zero, &message.one, &message.other}) {
        for (const Piece& piece : *pieces) {
            if (piece.isArgument && piece.text == name) {
                return true;
            }
        }
    }
    return false;
}

QString parameterList(const std::vector<Argument>& arguments, const Message* usedBy)
{
    QStringList params;
    for (const Argument& argument : arguments) {
        const QString type = argument.isInteger ? "qint64" : "const QString&";
        const bool named = !usedBy || uses(*usedBy, argument.name);
        params << (named ? QString("%1 %2").arg(type, argument.name)
                         : QString("%1 /*%2*/").arg(type, argument.name));
    }
    return params.join(", ");
}

void writeFile(const QString& path, const QString& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QString("%1: cannot be written").arg(path));
        return;
    }
    const QByteArray bytes = content.toUtf8();
    // Leave an unchanged file alone so that nothing recompiles needlessly.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) {
        file.cancelWriting();
        return;
    }
    file.write(bytes);
    if (!file.commit()) {
        fail(QString("%1: cannot be written").arg(path));
    }
}

const char* kBanner = "// Generated by velloram_l10n_gen from src/l10n/app_<locale>.json. Do not edit.\n";

QString header(const Language& english, const std::vector<const Language*>& languages,
               const std::map<QString, std::vector<Argument>>& argumentTable)
{
    QString out;
    QTextStream s(&out);
    s << kBanner << "#pragma once\n\n#include <QString>\n#include <QStringList>\n#include <QStringView>\n"
      << "#include <memory>\n#include <utility>\n\nclass QObject;\n\n";
    s << "// The message catalogue: every text the application shows, in one language.\n"
         "// Fixed texts are read-only members; parametrised messages take their arguments and\n"
         "// return the finished text. Keys that are C++ reserved words (or Windows macros) carry\n"
         "// a trailing underscore: delete_(), export_(), interface_().\n"
         "// Catalogues are immutable; the current one of this process comes from current() (see\n"
         "// l10n/locale_notifier.h for the language-change signal).\n";
    s << "class AppLocalizations\n{\npublic:\n"
      << "    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}\n"
      << "    virtual ~AppLocalizations() = default;\n"
      << "    AppLocalizations(const AppLocalizations&) = delete;\n"
      << "    AppLocalizations& operator=(const AppLocalizations&) = delete;\n\n"
      << "    // \"en\", \"de\", ..., \"zh\" or \"zh_TW\"; picks the plural rule.\n"
      << "    const QString& localeName() const { return m_localeName; }\n\n"
      << "    // The catalogue of this process's current language (never null).\n"
      << "    static const AppLocalizations& current();\n"
      << "    // The catalogue for a view: every view of a window process shares current().\n"
      << "    static const AppLocalizations* of(const QObject* view);\n\n";
    for (const Message& message : english.messages) {
        const auto it = argumentTable.find(message.key);
        if (it == argumentTable.end()) {
            s << "    virtual QString " << memberName(message.key) << "() const = 0;\n";
        } else {
            s << "    virtual QString " << memberName(message.key) << "("
              << parameterList(it->second, nullptr) << ") const = 0;\n";
        }
    }
    s << "\nprivate:\n    QString m_localeName;\n};\n";
    for (const Language* language : languages) {
        const bool partial = language->locale == kPartialLocale;
        const QString base = partial ? classNameFor(kPartialBase) : QString("AppLocalizations");
        s << "\nclass " << language->className << " : public " << base << "\n{\npublic:\n";
        if (language->locale == kPartialBase) {
            s << "    explicit " << language->className << "(QString localeName = QStringLiteral(\""
              << language->locale << "\")) : AppLocalizations(std::move(localeName)) {}\n";
        } else if (partial) {
            s << "    " << language->className << "() : " << base << "(QStringLiteral(\"" << language->locale
              << "\")) {}\n";
        } else {
            s << "    " << language->className << "() : AppLocalizations(QStringLiteral(\""
              << language->locale << "\")) {}\n";
        }
        for (const Message& message : language->messages) {
            const auto it = argumentTable.find(message.key);
            if (it == argumentTable.end()) {
                s << "    QString " << memberName(message.key) << "() const override;\n";
            } else {
                s << "    QString " << memberName(message.key) << "(" << parameterList(it->second, nullptr)
                  << ") const override;\n";
            }
        }
        s << "};\n";
    }
    s << "\n// A new catalogue for a locale name built into this program (\"en\", ..., \"zh_TW\"), or null.\n"
      << "std::shared_ptr<const AppLocalizations> makeAppLocalizations(QStringView localeName);\n"
      << "// The locale names whose catalogue is built into this program.\n"
      << "QStringList builtAppLocalizations();\n";
    return out;
}

QString source(const Language& language, const std::map<QString, std::vector<Argument>>& argumentTable)
{
    QString out;
    QTextStream s(&out);
    s << kBanner << "#include \"l10n/app_localizations.h\"\n";
    for (const Message& message : language.messages) {
        const auto it = argumentTable.find(message.key);
        const QString qualified = language.className + "::" + memberName(message.key);
        if (it == argumentTable.end()) {
            s << "\nQString " << qualified << "() const\n{\n    return " << expression(message.text, {})
              << ";\n}\n";
            continue;
        }
        const std::vector<Argument>& arguments = it->second;
        // The plural choice reads the count even where no form shows it.
        s << "\nQString " << qualified << "("
          << parameterList(arguments, message.isPlural ? nullptr : &message) << ") const\n{\n";
        if (message.isPlural) {
            // Exactly 0 and exactly 1 take their own forms; for every other whole number the
            // plural rule of all eight languages yields the third form.
            const QString& count = arguments[0].name;
            s << "    if (" << count << " == 0) {\n        return " << expression(message.zero, arguments)
              << ";\n    }\n"
              << "    if (" << count << " == 1) {\n        return " << expression(message.one, arguments)
              << ";\n    }\n"
              << "    return " << expression(message.other, arguments) << ";\n}\n";
        } else {
            s << "    return " << expression(message.text, arguments) << ";\n}\n";
        }
    }
    return out;
}

QString indexSource(const std::vector<const Language*>& languages)
{
    QString out;
    QTextStream s(&out);
    s << kBanner << "#include \"l10n/app_localizations.h\"\n\n"
      << "std::shared_ptr<const AppLocalizations> makeAppLocalizations(QStringView localeName)\n{\n";
    for (const Language* language : languages) {
        s << "    if (localeName == u\"" << language->locale << "\") {\n"
          << "        return std::make_shared<const " << language->className << ">();\n    }\n";
    }
    s << "    return {};\n}\n\nQStringList builtAppLocalizations()\n{\n    return {";
    QStringList names;
    for (const Language* language : languages) {
        names << QString("QStringLiteral(\"%1\")").arg(language->locale);
    }
    s << names.join(", ") << "};\n}\n";
    return out;
}

// Test-only header: every message rendered with sample arguments, and the keys each file has.
QString probeHeader(const Language& english, const std::vector<const Language*>& languages,
                    const std::map<QString, std::vector<Argument>>& argumentTable, const QString& dataDir)
{
    QString out;
    QTextStream s(&out);
    s << kBanner << "#pragma once\n\n#include \"l10n/app_localizations.h\"\n\n#include <QStringList>\n"
      << "#include <utility>\n#include <vector>\n\nnamespace l10n_probe {\n\n"
      << "inline const char* const kGeneratorPath = \"" << cppLiteral(QCoreApplication::applicationFilePath())
      << "\";\ninline const char* const kDataDir = \"" << cppLiteral(dataDir) << "\";\n\n"
      << "// Every key with its text; integer arguments are 2, a text argument is its name in <>.\n"
      << "inline std::vector<std::pair<QString, QString>> renderAll(const AppLocalizations& l)\n{\n"
      << "    return {\n";
    for (const Message& message : english.messages) {
        const auto it = argumentTable.find(message.key);
        QStringList args;
        if (it != argumentTable.end()) {
            for (const Argument& argument : it->second) {
                args << (argument.isInteger ? QString("2")
                                            : QString("QStringLiteral(\"<%1>\")").arg(argument.name));
            }
        }
        s << "        {QStringLiteral(\"" << message.key << "\"), l." << memberName(message.key) << "("
          << args.join(", ") << ")},\n";
    }
    s << "    };\n}\n\n// The keys that a language's own data file defines, in file order.\n"
      << "inline QStringList ownKeys(QStringView localeName)\n{\n";
    for (const Language* language : languages) {
        QStringList keys;
        for (const Message& message : language->messages) {
            keys << "QStringLiteral(\"" + message.key + "\")";
        }
        s << "    if (localeName == u\"" << language->locale << "\") {\n        return {" << keys.join(", ")
          << "};\n    }\n";
    }
    s << "    return {};\n}\n\n} // namespace l10n_probe\n";
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: velloram_l10n_gen --arguments <message_arguments.json> --out <dir> "
                         "<app_<locale>.json>...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString argumentsPath, outDir;
    QStringList dataFiles;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--arguments" && i + 1 < args.size()) {
            argumentsPath = args[++i];
        } else if (args[i] == "--out" && i + 1 < args.size()) {
            outDir = args[++i];
        } else {
            dataFiles << args[i];
        }
    }
    if (argumentsPath.isEmpty() || outDir.isEmpty()) {
        return usage();
    }

    const auto argumentTable = readArguments(argumentsPath);
    static const QRegularExpression namePattern("^app_([A-Za-z_]+)\\.json$");
    std::map<QString, QString> fileByLocale;
    for (const QString& path : dataFiles) {
        const auto match = namePattern.match(QFileInfo(path).fileName());
        const QString locale = match.hasMatch() ? match.captured(1) : QString();
        if (!kLocales.contains(locale)) {
            fail(QString("%1: not a data file of a supported language (%2)").arg(path, kLocales.join(", ")));
        } else if (fileByLocale.count(locale)) {
            fail(QString("%1: language %2 given twice").arg(path, locale));
        } else {
            fileByLocale[locale] = path;
        }
    }
    if (!fileByLocale.count("en")) {
        fail("app_en.json is missing: English defines the keys");
    }
    if (fileByLocale.count(kPartialLocale) && !fileByLocale.count(kPartialBase)) {
        fail(QString("app_%1.json needs app_%2.json, from which it takes the texts it lacks")
                 .arg(kPartialLocale, kPartialBase));
    }

    std::vector<Language> languages;
    languages.reserve(kLocales.size());
    if (g_errors.isEmpty()) {
        if (auto english = readLanguage(fileByLocale["en"], "en", argumentTable, nullptr)) {
            languages.push_back(std::move(*english));
        }
    }
    if (g_errors.isEmpty()) {
        for (const QString& locale : kLocales) {
            if (locale != "en" && fileByLocale.count(locale)) {
                if (auto language =
                        readLanguage(fileByLocale[locale], locale, argumentTable, &languages[0])) {
                    languages.push_back(std::move(*language));
                }
            }
        }
    }
    if (!g_errors.isEmpty()) {
        for (const QString& error : g_errors) {
            std::fprintf(stderr, "error: message catalogue: %s\n", qPrintable(error));
        }
        return 1;
    }

    std::vector<const Language*> ordered;
    for (const Language& language : languages) {
        ordered.push_back(&language);
    }
    const Language& english = languages[0];
    QDir().mkpath(outDir + "/l10n");
    writeFile(outDir + "/l10n/app_localizations.h", header(english, ordered, argumentTable));
    for (const Language* language : ordered) {
        writeFile(outDir + "/l10n/app_localizations_" + language->locale.toLower() + ".cpp",
                  source(*language, argumentTable));
    }
    writeFile(outDir + "/l10n/app_localizations_index.cpp", indexSource(ordered));
    const QString dataDir = QFileInfo(fileByLocale["en"]).absolutePath();
    writeFile(outDir + "/l10n/app_localizations_probe.h",
              probeHeader(english, ordered, argumentTable, dataDir));
    QStringList keys;
    for (const Message& message : english.messages) {
        keys << message.key;
    }
    writeFile(outDir + "/l10n/app_localizations_keys.txt", keys.join('\n') + '\n');
    if (!g_errors.isEmpty()) {
        for (const QString& error : g_errors) {
            std::fprintf(stderr, "error: message catalogue: %s\n", qPrintable(error));
        }
        return 1;
    }
    return 0;
}
