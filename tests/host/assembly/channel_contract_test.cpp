// The page channel's declared contract (pages/shared/channel-contract.json) against
// what the host really serves: the command table (names, argument keys and types,
// caller rules), the caller rules' texts, the events the host emits and the agent
// tools it forwards to the page. Also prints which entries no page uses yet.

#include "commands/command_registry.h"
#include "mcp/tool_router.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using commands::ArgType;
using commands::CallerRule;
using commands::Json;

// A compile definition supplies the path, so the tests read the source tree itself and need it
// present when they run.
fs::path const source_root = QUILLMARK_SOURCE_DIR;

// Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty string,
// not an error.
std::string read_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parsed once, on first use. Callers may keep references and iterators into the result, since it
// lives until the program ends.
Json const& contract()
{
    static Json const parsed = Json::parse(read_text(source_root / "pages/shared/channel-contract.json"));
    return parsed;
}

// Spells an argument type as the contract does; a trailing question mark means null is accepted
// too. The switch has no default, so a compiler can warn when a new ArgType is not handled. The
// final return serves only values outside the listed ones.
std::string wire_type(ArgType type)
{
    switch (type) {
    case ArgType::String: return "string";
    case ArgType::StringOrNull: return "string?";
    case ArgType::Boolean: return "boolean";
    case ArgType::BooleanOrNull: return "boolean?";
    case ArgType::Integer: return "integer";
    case ArgType::IntegerOrNull: return "integer?";
    case ArgType::Object: return "object";
    case ArgType::Any: return "any";
    }
    return "?";
}

// Each braced list becomes a JSON array, so MainOrSettings gives ["main","settings"]. The order
// counts, because the arrays are compared element by element with the contract's.
Json callers(CallerRule rule)
{
    switch (rule) {
    case CallerRule::Any: return { "*" };
    case CallerRule::Main: return { "main" };
    case CallerRule::Audience: return { "audience" };
    case CallerRule::MainOrSettings: return { "main", "settings" };
    }
    return Json::array();
}

// The declared form of one host command: its arguments by key (they travel as named
// fields, so their order means nothing) and its callers.
Json declared_form(commands::CommandSpec const& spec)
{
    std::map<std::string, std::string> by_key;
    // The map sorts the arguments by key, which removes the order of the host's table from the
    // comparison.
    for (auto const& arg : spec.args)
        by_key.emplace(arg.key, wire_type(arg.type));
    Json args = Json::array();
    // Pushing a pair onto an array adds a two-element array: a string argument named text becomes
    // ["text","string"].
    for (auto const& [key, type] : by_key)
        args.push_back({ key, type });
    return { { "args", args }, { "callers", callers(spec.caller) } };
}

// Brings a contract entry into the shape declared_form builds. There args is an object from key to
// type, and the comparison relies on items() walking its keys in the same sorted order as the map
// over there.
Json contract_form(Json const& entry)
{
    Json args = Json::array();
    for (auto const& [key, type] : entry.at("args").items())
        args.push_back({ key, type });
    return { { "args", args }, { "callers", entry.at("callers") } };
}

// A set is already sorted, so equal sets give equal text, and a failed comparison of two such
// strings prints both lists in full. An empty set gives an empty string.
std::string joined(std::set<std::string> const& names)
{
    std::string text;
    for (auto const& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Names matched by `pattern` (its first group) in the files under `folder` with one of `extensions`.
std::set<std::string> names_in_sources(fs::path const& folder, std::set<std::string> const& extensions, std::regex const& pattern,
    bool (*skip)(fs::path const&) = nullptr)
{
    std::set<std::string> found;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        auto const& path = entry.path();
        // Extensions are compared with their leading dot. Skipping drops single files only; the
        // iterator still descends into the folders they lie in.
        if (!entry.is_regular_file() || !extensions.contains(path.extension().string()) || (skip && skip(path)))
            continue;
        auto text = read_text(path);
        // The matches point into text, so it has to be a named variable that outlives the
        // iterator.
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
            found.insert((*it)[1].str());
    }
    return found;
}

// generic_string uses forward slashes on every platform, which lets the folder checks be written
// one way. Tests, test support, built output and installed packages are left out, as is any file
// named channel.ts.
bool outside_the_pages(fs::path const& path)
{
    auto text = path.generic_string();
    return text.find("/node_modules/") != std::string::npos || text.find("/dist/") != std::string::npos
        || text.find("/test-support/") != std::string::npos || text.ends_with(".test.ts")
        || path.filename() == "channel.ts";
}

std::set<std::string> commands_pages_call()
{
    // Sees only a single-quoted literal directly after the parenthesis: invoke('mcp_status')
    // yields mcp_status, while a name held in a variable is not found. The word boundary keeps
    // recall('x') from counting as call.
    static std::regex const call(R"re(\b(?:invoke|hostCall|call|adopt|post)\(\s*'([a-z_]+)')re");
    auto names = names_in_sources(source_root / "pages", { ".ts", ".js" }, call, outside_the_pages);
    // The channel wrapper posts to its two message handlers by these names.
    names.erase("host");
    names.erase("shell");
    return names;
}

std::set<std::string> events_pages_listen_to()
{
    static std::regex const listen(R"re(\blisten\(\s*'([a-z-]+)')re");
    return names_in_sources(source_root / "pages", { ".ts" }, listen, outside_the_pages);
}

std::set<std::string> events_the_host_emits()
{
    // The first argument may hold neither comma nor semicolon, so a match cannot run on into
    // another argument or statement: emit("main", "mcp-command", payload) yields mcp-command. The
    // raw string needs its re delimiter because the pattern itself contains a parenthesis followed
    // by a quote.
    static std::regex const emit(R"re(\bemit\([^,;]+,\s*"([a-z-]+)")re");
    return names_in_sources(source_root / "host", { ".cpp", ".h" }, emit);
}

// Deliberately broad: any quoted lower-case word counts, whatever it is used for. That is enough
// for the printed table, and no expectation depends on it.
std::set<std::string> quoted_names_in_pages()
{
    static std::regex const quoted(R"re('([a-z_]+)')re");
    return names_in_sources(source_root / "pages", { ".ts" }, quoted, outside_the_pages);
}

TEST(ChannelContract, DeclaresEveryHostCommandWithItsArgumentsAndCallers)
{
    auto const& declared = contract().at("commands");
    // Differences are collected rather than asserted one at a time, so a single run reports them
    // all.
    std::vector<std::string> differences;
    std::set<std::string> host_names;
    for (auto const& spec : commands::command_table()) {
        std::string name(spec.name);
        host_names.insert(name);
        // at() throws on an absent key, so a missing command is noted and passed over before its
        // entry is read.
        if (!declared.contains(name)) {
            differences.push_back(name + ": served by the host, missing from the contract");
            continue;
        }
        auto host = declared_form(spec);
        auto page = contract_form(declared.at(name));
        if (host.at("args") != page.at("args"))
            differences.push_back(name + ": arguments " + host.at("args").dump() + " on the host, " + page.at("args").dump() + " in the contract");
        if (host.at("callers") != page.at("callers"))
            differences.push_back(name + ": callers " + host.at("callers").dump() + " on the host, " + page.at("callers").dump() + " in the contract");
    }
    // The opposite direction: entries that the host's table no longer has.
    for (auto const& [name, entry] : declared.items()) {
        if (!host_names.contains(name))
            differences.push_back(name + ": in the contract, unknown to the host");
    }
    std::string report;
    for (auto const& line : differences)
        report += "\n  " + line;
    EXPECT_TRUE(differences.empty()) << "the page channel's contract and the host's command table differ:" << report;
}

TEST(ChannelContract, StatesTheHostsRefusalForEveryCallerRule)
{
    auto const& rejections = contract().at("rejections");
    // Any is absent because its caller list is the wildcard, which leaves no window to refuse.
    for (auto rule : { CallerRule::Main, CallerRule::Audience, CallerRule::MainOrSettings }) {
        std::string key;
        // The contract keys its texts by the allowed windows joined with a space, so
        // MainOrSettings looks up "main settings".
        for (auto const& window : callers(rule))
            key += (key.empty() ? "" : " ") + window.get<std::string>();
        SCOPED_TRACE(key);
        ASSERT_TRUE(rejections.contains(key));
        // "nobody" is in none of the three caller lists, so each rule has to produce its refusal
        // text.
        EXPECT_EQ(commands::caller_rejection(rule, "nobody"), rejections.at(key).get<std::string>());
    }
}

TEST(ChannelContract, DeclaresEveryEventTheHostEmitsAndEveryToolThePageRuns)
{
    std::set<std::string> declared_events;
    for (auto const& [name, entry] : contract().at("events").items())
        declared_events.insert(name);
    auto emitted = events_the_host_emits();
    EXPECT_EQ(joined(emitted), joined(declared_events)) << "host events (first) against the contract's (second)";

    // Both calls return the same parsed object, so begin and end belong to one array. The sets
    // make the order of the tools irrelevant.
    std::set<std::string> declared_tools(contract().at("agentTools").begin(), contract().at("agentTools").end());
    std::set<std::string> forwarded(mcp::page_tools.begin(), mcp::page_tools.end());
    EXPECT_EQ(joined(forwarded), joined(declared_tools)) << "tools the host forwards (first) against the contract's (second)";
}

// The pages may only use what is declared; what is declared and unused is listed, so
// the table shows at a glance which host features no page reaches yet.
TEST(ChannelContract, PagesUseOnlyDeclaredEntriesAndTheTableShowsTheRest)
{
    auto const& declared = contract();
    auto called = commands_pages_call();
    auto listened = events_pages_listen_to();
    auto quoted = quoted_names_in_pages();
    std::set<std::string> undeclared;
    for (auto const& name : called) {
        if (!declared.at("commands").contains(name))
            undeclared.insert("command " + name);
    }
    for (auto const& name : listened) {
        if (!declared.at("events").contains(name))
            undeclared.insert("event " + name);
    }
    EXPECT_TRUE(undeclared.empty()) << "the pages use undeclared entries: " << joined(undeclared);

    std::ostringstream table;
    table << "\n  kind     name                       callers / to          used by a page\n";
    // setw holds for the next output only and is therefore repeated for each column, while left
    // stays in force. A longer name is not cut; it pushes the rest of its row to the right.
    auto row = [&](char const* kind, std::string const& name, std::string const& who, bool used) {
        table << "  " << std::left << std::setw(9) << kind << std::setw(27) << name << std::setw(22) << who << (used ? "yes" : "not yet") << "\n";
    };
    for (auto const& [name, entry] : declared.at("commands").items())
        row("command", name, entry.at("callers").dump(), called.contains(name));
    for (auto const& [name, entry] : declared.at("events").items())
        row("event", name, entry.at("to").dump(), listened.contains(name));
    // The contract lists tools by name alone, so the column for their target is a fixed text.
    for (auto const& name : declared.at("agentTools"))
        row("tool", name.get<std::string>(), "[\"main\"]", quoted.contains(name.get<std::string>()));
    std::cout << table.str();
}

}
} // namespace quillmark
