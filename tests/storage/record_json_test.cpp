/*
 * Holds recordJson and parseRecordJson to the behaviour of nlohmann's own dump() and parse(),
 * which serve as the reference. Writing must give the same text, and reading must give the same
 * values, member order and number types. Bad input must raise the library's own exceptions:
 * type_error for text that is not UTF-8 on writing, parse_error for malformed text on reading.
 */
#include "storage/record_json.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

TEST(RecordJsonTest, WritesWhatDumpWrites)
{
    // Built byte by byte because the first of these 32 characters is NUL, which would end a string
    // made from a plain C literal.
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls.push_back(char(c));
    const struct {
        const char* name;
        Record record;
    } cases[] = {
        {"empty object", Record::object()},
        {"flat record in its field order",
         Record{{"id", "script-1"}, {"title", "T"}, {"isFavorite", true}, {"deletedAt", nullptr}, {"n", -3}}},
        {"numbers", Record{{"u", 9999999999999ULL}, {"i", -9007199254740993LL}, {"f", 13.5}, {"g", 1e-7}, {"z", 0.0}}},
        {"quotes and backslashes", Record{{"content", R"({"root":{"children":[{"text":"say \"hi\" \\ now"}]}})"}}},
        {"control characters", Record{{"c", controls + "\x7f"}}},
        {"text beyond ASCII", Record{{"t", "é – 日本 😀 \xef\xbf\xbf"}}},
        {"keys that need escaping", Record{{"a\"b\n", 1}}},
        {"arrays and nested objects",
         Record{{"ids", Record::array({"a", "b"})}, {"data", Record{{"x", Record::array({1, "two", nullptr})}, {"y", Record::object()}}}}},
        {"empty strings and arrays", Record{{"s", ""}, {"a", Record::array()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordJson(c.record), c.record.dump());
        const Record back = parseRecordJson(recordJson(c.record));
        EXPECT_EQ(back, c.record);
        // Equal text after the round trip is the check on member order.
        EXPECT_EQ(back.dump(), c.record.dump()); // member order kept
    }
}

TEST(RecordJsonTest, RefusesTextThatIsNotUtf8)
{
    for (const char* bad : {"\xff", "ab\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        SCOPED_TRACE(bad);
        // The good text in front puts the bad bytes later in the string, so checking only its
        // start would not be enough.
        EXPECT_THROW(recordJson(Record{{"t", std::string("ok ") + bad}}), nlohmann::json::type_error);
    }
}

TEST(RecordJsonTest, ReadsWhatNlohmannReads)
{
    // No results are written down here. For cases such as the repeated key "dup" or the negative
    // zero, whatever nlohmann returns is what is expected.
    for (const char* text : {
             R"({"a":1,"b":-1,"c":1.5,"d":1e3,"e":18446744073709551615,"f":-0})",
             R"( { "spaced" : [ 1 , "x" , { } , [ ] ] , "t" : true , "n" : null } )",
             R"({"esc":"\" \\ \/ \b \f \n \r \t \u00e9 \u65e5 \ud83d\ude00"})",
             R"({"dup":1,"other":2,"dup":3})",
             R"(["top-level array", 2])",
             R"("just a string")",
         }) {
        SCOPED_TRACE(text);
        const Record expected = Record::parse(text);
        const Record actual = parseRecordJson(text);
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(actual.dump(), expected.dump());
        if (expected.is_object() && expected.contains("a")) {
            // nlohmann compares numbers by value across types, so a signed 1 equals an unsigned 1
            // and the equality above would not notice a changed type. The condition keeps the
            // top-level array and string from being indexed by key.
            EXPECT_EQ(actual["a"].type(), expected["a"].type()); // unsigned stays unsigned
        }
    }
}

TEST(RecordJsonTest, MalformedTextIsAParseError)
{
    // Empty input and text after a complete value are errors too. The entry with the tab is not a
    // raw literal, so the parser sees a real tab byte, which JSON does not allow unescaped inside
    // a string.
    for (const char* text : {"", "{", R"({"a":})", R"({"a" 1})", R"({"a":1,})", R"(["\ud800"])", R"(["\udc00"])",
                             "[\"tab\there\"]", R"({"a":tru})", "{} extra", R"(["\x"])", "[\"\xff\"]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseRecordJson(text), nlohmann::json::parse_error);
    }
}

} // namespace
