#include "server/server_options.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

using namespace vovavev::server;

namespace {

// The manual page as a reader sees its words: roff's escaped hyphens as hyphens.
std::string manualText() {
    std::ifstream file(VOVAVEV_SOURCE_DIR "/packaging/man/vovavev-server.1");
    std::stringstream text;
    text << file.rdbuf();
    return std::regex_replace(text.str(), std::regex(R"(\\-)"), "-");
}

bool hasWord(const std::string& text, const std::string& word) {
    return std::regex_search(text, std::regex("(^|[^-A-Za-z0-9_])" + word + "($|[^-A-Za-z0-9_])"));
}

} // namespace

// What the parser takes is what the lists name; both lists are documented in the manual page and the usage.
TEST(ServerManual, NamesEveryOptionAndVariableTheServerTakes) {
    const std::string manual = manualText();
    ASSERT_FALSE(manual.empty());
    for (const std::string& flag : serverOptionFlags()) {
        try {
            parseServerOptions({"--data", "/nonexistent", flag, "value"},
                               [](const char*) { return nullptr; });
        } catch (const OptionsError& error) {
            EXPECT_EQ(std::string(error.what()).find("unknown option \"" + flag + "\""), std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(hasWord(manual, flag)) << flag << " is not in the manual page";
        EXPECT_TRUE(hasWord(kUsage, flag)) << flag << " is not in the usage";
    }
    for (const std::string& variable : serverEnvironmentVariables()) {
        EXPECT_TRUE(hasWord(manual, variable)) << variable << " is not in the manual page";
        EXPECT_TRUE(hasWord(kUsage, variable)) << variable << " is not in the usage";
    }
    EXPECT_THROW(parseServerOptions({"--data", "/nonexistent", "--no-such-option", "x"},
                                    [](const char*) { return nullptr; }),
                 OptionsError);
}

// Nor does the page name an option or a variable of the server that it no longer has.
TEST(ServerManual, NamesNoOptionTheServerLacks) {
    const std::string manual = manualText();
    const auto flags = serverOptionFlags();
    const auto variables = serverEnvironmentVariables();
    const std::set<std::string> known(flags.begin(), flags.end());
    const std::set<std::string> knownVariables(variables.begin(), variables.end());
    const std::regex option(R"((^|[\s\[(])(--[a-z][a-z-]*))");
    for (auto it = std::sregex_iterator(manual.begin(), manual.end(), option); it != std::sregex_iterator();
         ++it)
        EXPECT_TRUE(known.count((*it)[2].str())) << (*it)[2].str();
    const std::regex variable(R"(VOVAVEV_[A-Z_]+)");
    for (auto it = std::sregex_iterator(manual.begin(), manual.end(), variable); it != std::sregex_iterator();
         ++it)
        EXPECT_TRUE(knownVariables.count(it->str())) << it->str();
}
