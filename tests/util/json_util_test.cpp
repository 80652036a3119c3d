#include "util/json_util.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

TEST(ExtractJsonStrings, SplitsTopLevelObjects)
{
    const struct
    {
        QString text;
        QStringList expected;
    } cases[] = {
        {"{\"a\":1}\n{\"b\":2}\n", {"{\"a\":1}", "{\"b\":2}"}},
        {"no braces here", {}},
        {"{\"a\":{\"b\":{\"c\":1}}}{\"d\":2}", {"{\"a\":{\"b\":{\"c\":1}}}", "{\"d\":2}"}},
        {"noise {\"msg\":\"x\"} trailing", {"{\"msg\":\"x\"}"}},
        // Braces inside strings count like any other.
        {"{\"msg\":\"{\"}}", {"{\"msg\":\"{\"}}"}},
        // A stray closing brace does not swallow the next object.
        {"} {\"a\":1}", {"{\"a\":1}"}},
        {"{\"open\":1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractJsonStrings(c.text), c.expected) << c.text.toStdString();
}
