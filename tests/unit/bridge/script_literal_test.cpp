// Callback and channel scripts run in a real script engine (node): every
// value must come out as the JSON text said, whatever it holds.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "vireo/bridge/callback_script.hpp"
#include "vireo/bridge/channel.hpp"

namespace vireo::bridge {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kScriptOrigin = "https://murmurlet.app";

struct Run {
    Json value;  // what runCallback got (null when it failed)
    bool foreign_prototype = false;
    std::string error;
};

// Evaluates the scripts in node, one after the other, each on its own.
std::vector<Run> run_in_engine(const std::vector<std::string>& scripts) {
    char path[] = "/tmp/vireo-scripts-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    {
        std::ofstream file(path, std::ios::binary);
        file << Json(scripts).dump(-1, ' ', false, Json::error_handler_t::strict);
    }
    const std::string command = std::string(VIREO_NODE) + " " + VIREO_SOURCE_DIR +
                                "/tests/unit/bridge/run_scripts.cjs " + path;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[65536];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    std::remove(path);

    std::vector<Run> runs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const Json record = Json::parse(line);
        Run run;
        if (record.contains("error")) {
            run.error = record["error"];
        } else {
            run.value = Json::parse(record["json"].get<std::string>());
            run.foreign_prototype = record["foreignPrototype"];
        }
        runs.push_back(std::move(run));
    }
    EXPECT_EQ(runs.size(), scripts.size());
    return runs;
}

// A long object (JSON.parse form) padded to `size` bytes, whose tokens are
// separated by `separator`.
std::string long_object(const std::string& separator, const std::string& inner) {
    return "{" + separator + R"("pad":")" + std::string(11000, 'x') + "\"," + separator +
           R"("inner":)" + inner + separator + "}";
}

const char* const kValues[] = {
    // line breaks between tokens, short (literal) and long (JSON.parse)
    "{\n\"a\":\r\n[1,\n2]\r}",
    // strings holding the two separators, </script>, NUL, apostrophes
    "{\"s\":\"a\xE2\x80\xA8"
    "b\xE2\x80\xA9"
    "c\",\"t\":\"</script><script>x\",\"n\":\"\\u0000'\\\\\"}",
    "[\"\xE2\x80\xA8\",\"it's\",\"\\n\\r\"]",
    // a member named __proto__, plainly and spelt with escapes, at the top
    // and nested
    R"({"__proto__":{"polluted":true},"x":1})",
    R"({"\u005f_proto__":[1]})",
    R"([{"a":{"__proto__":null}}])",
    "\"\xE2\x80\xA8 a string \\n\"",
};

TEST(ScriptLiteral, CallbackScriptsDeliverEveryValueUnchanged) {
    std::vector<std::string> scripts;
    std::vector<Json> expected;
    for (const char* value : kValues) {
        const std::string text = value;
        scripts.push_back(callback_script(1, text, kScriptOrigin));
        expected.push_back(Json::parse(text));
        if (text.front() == '{' || text.front() == '[') {
            for (const std::string separator : {"\n", "\r\n", " "}) {
                const std::string big = long_object(separator, text);
                ASSERT_GT(big.size(), kCallbackParseThreshold);
                scripts.push_back(callback_script(2, big, kScriptOrigin));
                expected.push_back(Json::parse(big));
            }
        }
    }
    const auto runs = run_in_engine(scripts);
    ASSERT_EQ(runs.size(), scripts.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(scripts[i].substr(0, 200));
        EXPECT_EQ(runs[i].error, "");
        EXPECT_EQ(runs[i].value, expected[i]);
        EXPECT_FALSE(runs[i].foreign_prototype);
    }
}

TEST(ScriptLiteral, ChannelMessagesKeepAProtoMemberAsData) {
    std::vector<std::string> scripts;
    for (const char* value : kValues)
        scripts.push_back(channel_message_script(9, value, 4, kScriptOrigin));
    const auto runs = run_in_engine(scripts);
    ASSERT_EQ(runs.size(), std::size(kValues));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(kValues[i]);
        EXPECT_EQ(runs[i].error, "");
        EXPECT_EQ(runs[i].value, (Json{{"message", Json::parse(kValues[i])}, {"index", 4}}));
        EXPECT_FALSE(runs[i].foreign_prototype);
    }
}

// In a batch of joined scripts one broken literal would drop every answer
// of the batch.
TEST(ScriptLiteral, JsonParseFormHasNoRawLineBreak) {
    const std::string big = long_object("\n", "{\"s\":\"\xE2\x80\xA8\xE2\x80\xA9\"}");
    const std::string script = callback_script(3, big, kScriptOrigin);
    ASSERT_NE(script.find("JSON.parse('"), std::string::npos);
    EXPECT_EQ(script.find('\n'), std::string::npos);
    EXPECT_EQ(script.find('\r'), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
    EXPECT_EQ(json_parse_expression(std::string("\"a\0b\"", 5)), R"(JSON.parse('"a\x00b"'))");
}

}  // namespace
}  // namespace vireo::bridge
