/*
 * Builds nested ordered objects and arrays and compares their exact JSON text, in which keys stand
 * in insertion order, "z" before "a". Replacing a value keeps its key's place.
 */
#include "util/ordered_json.h"

#include <QJsonArray>
#include <gtest/gtest.h>

TEST(OrderedJson, KeepsInsertionOrderNestsAndEscapes)
{
    OrderedJsonObject inner;
    inner.insert("z", 1).insert("a", QStringLiteral("é\"\n"));
    OrderedJsonArray list;
    list.append(inner).append(QJsonValue(true));
    OrderedJsonObject outer;
    outer.insert("srcFs", "a:").insert("dstFs", "b:").insert("_config", inner).insert("list", list);
    outer.insert("srcFs", "c:"); // replaced in place
    EXPECT_EQ(outer.toJson(), QByteArray(R"({"srcFs":"c:","dstFs":"b:","_config":{"z":1,"a":"é\"\n"},)"
                                         R"("list":[{"z":1,"a":"é\"\n"},true]})")
                                  .replace("\\\"\\n\"", "\\\"\\n\""));
    // The copy is taken before the removal and must still hold "dstFs" afterwards: objects behave
    // as values, so changing one leaves the other alone.
    OrderedJsonObject copy = outer;
    outer.remove("dstFs");
    EXPECT_EQ(copy.keys(), (QStringList{"srcFs", "dstFs", "_config", "list"}));
    EXPECT_EQ(outer.keys(), (QStringList{"srcFs", "_config", "list"}));
    EXPECT_EQ(copy.toJsonObject().value("_config").toObject().value("z").toInt(), 1);
    EXPECT_EQ(OrderedJsonObject().toJson(), QByteArray("{}"));
}
