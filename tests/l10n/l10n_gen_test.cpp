// The catalogue generator: a faulty data file stops the build with a message that names it.
#include "l10n/app_localizations_probe.h"
#include "l10n_test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Declares which messages take arguments, each as "name: type"; a key that is absent here, such as
// "a", accepts no placeholder at all. A data file for English has to supply both of these
// messages.
const char* const kArguments = R"({"greet": ["name: text"], "nThings": ["count: int"]})";
// The sound English catalogue that other languages are measured against: its four keys are the
// full set. The doubled braces in "b" stand for literal ones, so "B {{x}}" is the text B {x} and
// not a use of an argument x.
const char* const kEnglish =
    R"({"a": "A", "b": "B {{x}}", "greet": "Hi {name}", "nThings": {"zero": "None", "one": "One", "other": "{count} things"}})";

// What one generator run left behind. The header is read at once, while the sources are read from
// disk on demand, so source() and read() work only as long as the fixture's temporary directory
// exists.
struct GeneratorRun
{
    int exitCode = -1;
    QString errors;
    QString header;
    // The locale is used as it stands in the file name, so it must be in the generator's
    // lower-case form: "zh_tw" reads app_localizations_zh_tw.cpp.
    QString source(const QString& locale) const { return read("app_localizations_" + locale + ".cpp"); }
    QString dir;
    // A file that can't be opened reads as an empty string, so after a failed run a check for some
    // text simply fails instead of stopping the test.
    QString read(const QString& name) const
    {
        QFile file(dir + "/l10n/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

class L10nGenerator : public ::testing::Test
{
protected:
    // Returns void because ASSERT_TRUE needs that; a failed open leaves only this helper, and the
    // caller carries on. The content reaches the disk when the QFile is destroyed at the end of
    // the function, which is before run() starts the generator.
    void write(const QString& name, const QByteArray& content)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Writes the argument list and the given data files, then runs the real generator on them as a
    // separate process. The files are passed on the command line in the order given, after the two
    // options. Calls within one test share the directory, including its output.
    GeneratorRun run(const std::vector<std::pair<QString, QByteArray>>& files)
    {
        write("message_arguments.json", kArguments);
        QStringList args = {"--arguments", m_dir.filePath("message_arguments.json"), "--out",
                            m_dir.filePath("out")};
        for (const auto& [name, content] : files) {
            write(name, content);
            args << m_dir.filePath(name);
        }
        QProcess process;
        process.start(QString::fromUtf8(l10n_probe::kGeneratorPath), args);
        // The limit is ten seconds. An EXPECT is used because this function returns a value, which
        // rules out the ASSERT forms; a timeout or a failed start is therefore recorded and the
        // rest still runs.
        EXPECT_TRUE(process.waitForFinished(10000));
        GeneratorRun result;
        result.exitCode = process.exitCode();
        result.errors = QString::fromUtf8(process.readAllStandardError());
        // Has to be set before the header is read in the next step, since read() builds its path
        // from it.
        result.dir = m_dir.filePath("out");
        result.header = result.read("app_localizations.h");
        return result;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(L10nGenerator, FaultyDataFilesFailWithAClearMessage)
{
    // One row of the table: what is wrong, the files to feed in, and a part of the error text that
    // has to appear.
    struct Case
    {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> files;
        const char* message;
    };
    // The language files fall into two kinds. A full language such as app_de.json must have every
    // English key, so leaving out "b" gives "lacks 1 key(s)". A partial one such as app_zh_TW.json
    // may leave keys out, but needs app_zh.json beside it and may not add keys of its own. Where a
    // file has several faults, the expected text also fixes which is reported: app_pt.json lacks
    // keys too, yet the complaint is about its language.
    const std::vector<Case> cases = {
        {"missing key",
         {{"app_en.json", kEnglish},
          {"app_de.json",
           R"({"a": "A", "greet": "Hallo {name}", "nThings": {"zero": "k", "one": "e", "other": "{count}"}})"}},
         "app_de.json: lacks 1 key(s) that app_en.json has: b"},
        {"key English lacks",
         {{"app_en.json", kEnglish},
          {"app_zh.json",
           R"({"a": "A", "b": "B", "zz": "Z", "greet": "{name}", "nThings": {"zero": "0", "one": "1", "other": "{count}"}})"}},
         "app_zh.json: \"zz\" is not a key of app_en.json"},
        {"key English lacks in the partial language",
         {{"app_en.json", kEnglish},
          {"app_zh.json",
           R"({"a": "A", "b": "B", "greet": "{name}", "nThings": {"zero": "0", "one": "1", "other": "{count}"}})"},
          {"app_zh_TW.json", R"({"zz": "Z"})"}},
         "app_zh_TW.json: \"zz\" is not a key of app_en.json"},
        {"unknown placeholder",
         {{"app_en.json",
           R"({"a": "A {who}", "b": "B", "greet": "Hi {name}", "nThings": {"zero": "0", "one": "1", "other": "{count}"}})"}},
         "app_en.json: \"a\": placeholder {who} is not an argument of this message (arguments: none)"},
        {"empty text",
         {{"app_en.json", kEnglish},
          {"app_fr.json",
           R"({"a": "", "b": "B", "greet": "{name}", "nThings": {"zero": "0", "one": "1", "other": "{count}"}})"}},
         "app_fr.json: \"a\": text is empty"},
        {"duplicate key",
         {{"app_en.json",
           R"({"a": "A", "a": "A2", "b": "B", "greet": "Hi {name}", "nThings": {"zero": "0", "one": "1", "other": "{count}"}})"}},
         "app_en.json: key \"a\" appears more than once"},
        {"plural form missing",
         {{"app_en.json", kEnglish},
          {"app_es.json",
           R"({"a": "A", "b": "B", "greet": "{name}", "nThings": {"zero": "0", "other": "{count}"}})"}},
         "app_es.json: \"nThings\": a plural message is an object with exactly \"zero\", \"one\" and "
         "\"other\""},
        {"lone brace",
         {{"app_en.json",
           R"({"a": "A }", "b": "B", "greet": "Hi {name}", "nThings": {"zero": "0", "one": "1", "other": "{count}"}})"}},
         "lone \"}\""},
        {"parametrised message missing from English",
         {{"app_en.json",
           R"({"a": "A", "b": "B", "nThings": {"zero": "0", "one": "1", "other": "{count}"}})"}},
         "app_en.json: lacks the parametrised message \"greet\""},
        {"partial language without its base",
         {{"app_en.json", kEnglish}, {"app_zh_TW.json", R"({"a": "A"})"}},
         "app_zh_TW.json needs app_zh.json"},
        {"unknown language",
         {{"app_en.json", kEnglish}, {"app_pt.json", R"({"a": "A"})"}},
         "not a data file of a supported language"},
        {"not JSON", {{"app_en.json", "{\"a\": "}}, "app_en.json: not a JSON object"},
    };
    for (const Case& c : cases) {
        const GeneratorRun result = run(c.files);
        // Exactly 1 is required, so a generator that crashes or ends with another code doesn't
        // pass as having rejected the data.
        EXPECT_EQ(result.exitCode, 1) << c.what;
        // Looks for a part of the output only, because the full text may hold more around it, such
        // as the file name before the lone brace message.
        EXPECT_TRUE(result.errors.contains(QString::fromUtf8(c.message)))
            << c.what << ": " << result.errors.toStdString();
        // The same directory serves the whole loop, so the data files of this case are removed
        // before the next one. The argument list stays, as run() writes it afresh.
        for (const auto& file : c.files) {
            QFile::remove(m_dir.filePath(file.first));
        }
    }
}

TEST_F(L10nGenerator, PartialLanguageDerivesAndOverridesOnlyItsKeys)
{
    // The Taiwan file has only "greet", and puts the name first where the base file puts it last.
    // That shows that the order of arguments follows each text.
    const GeneratorRun result = run(
        {{"app_en.json", kEnglish},
         {"app_zh.json",
          R"({"a": "甲", "b": "乙", "greet": "你好 {name}", "nThings": {"zero": "无", "one": "一", "other": "{count}个"}})"},
         {"app_zh_TW.json", R"({"greet": "{name} 您好"})"}});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QString header = result.header;
    // indexOf gives -1 when the class is absent, which the assertion below catches before the
    // position is used for slicing.
    const qsizetype tw = header.indexOf("class AppLocalizationsZhTw : public AppLocalizationsZh");
    ASSERT_GE(tw, 0);
    // Cuts out this one class, up to its first closing "};". Searching the whole header would also
    // find the declarations of a() in other classes and make the negative check below meaningless.
    const QString twClass = header.mid(tw, header.indexOf("};", tw) - tw);
    EXPECT_TRUE(twClass.contains("QString greet(const QString& name) const override;"));
    EXPECT_FALSE(twClass.contains("QString a() const"));
    // The reordered argument and the literal braces come out as written.
    EXPECT_TRUE(result.source("zh_tw").contains("return name + QStringLiteral(\" \\u60a8\\u597d\");"));
    EXPECT_TRUE(result.source("en").contains("QStringLiteral(\"B {x}\")"));
    // Compares the whole text, so an extra key, another order or a lost final newline fails.
    EXPECT_TRUE(result.read("app_localizations_keys.txt") == "a\nb\ngreet\nnThings\n");
}
