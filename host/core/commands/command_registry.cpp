/*
 * Holds the table of commands a window may send and runs them. dispatch takes a name through a
 * fixed path: find its row and handler, check and rebuild the arguments, test the calling window's
 * label, then run the handler. A step that fails replies with an error and stops, so a handler run
 * by dispatch sees checked arguments from a permitted window. The table is fixed while handlers
 * are added at run time, and a command needs both.
 */
#include "command_registry.h"

#include <algorithm>

namespace quillmark::commands {

namespace {

using enum ArgType;

// Each row gives a command's name, arguments, permitted callers and mode. dispatch picks the path
// by the map that holds the handler, so the mode here has to agree with the use of add or
// add_async.
std::vector<CommandSpec> build_table()
{
    using C = CallerRule;
    using M = Mode;
    return {
        { "open_file", { { "path", StringOrNull } }, C::Main, M::Async },
        { "save_file", { { "path", StringOrNull }, { "stamp", String }, { "text", String }, { "name", String } }, C::Main, M::Async },
        { "save_file_to_path", { { "path", String }, { "text", String } }, C::Main, M::Async },
        { "workspace", { { "action", String }, { "id", String }, { "value", String } }, C::Main, M::Async },
        { "list_folder", { { "path", String } }, C::Main, M::Async },
        { "find_drawings", { { "id", String }, { "query", String } }, C::Main, M::Async },
        { "create_subfolder", { { "dirPath", String }, { "name", String } }, C::Main, M::Async },
        { "create_drawing_in_folder", { { "dirPath", String }, { "name", String }, { "background", StringOrNull } }, C::Main, M::Async },
        { "rename_drawing", { { "path", String }, { "newName", String } }, C::Main, M::Async },
        { "reveal_file", { { "path", String } }, C::Main, M::Sync },
        { "recovery", { { "text", StringOrNull } }, C::Main, M::Async },
        { "dropped_image", { { "path", String } }, C::Main, M::Async },
        { "document_open_queue", {}, C::Main, M::Sync },
        { "get_settings", {}, C::Any, M::Sync },
        { "save_settings", { { "settings", Object } }, C::Any, M::Async },
        { "open_settings", {}, C::Main, M::Sync },
        { "open_external_url", { { "url", String } }, C::Any, M::Sync },
        { "start_show", { { "network", Boolean }, { "screen", IntegerOrNull } }, C::Main, M::Sync },
        { "stop_show", {}, C::Main, M::Sync },
        { "show_stats", {}, C::Any, M::Sync },
        { "displays", {}, C::Main, M::Sync },
        { "audience_ready", {}, C::Audience, M::Sync },
        { "publish_audience_update", { { "id", String }, { "update", Object } }, C::Main, M::Sync },
        { "post_host_comment", { { "text", String }, { "danmaku", BooleanOrNull } }, C::Main, M::Sync },
        { "mcp_status", {}, C::MainOrSettings, M::Sync },
        { "mcp_reply", { { "id", String }, { "ok", Boolean }, { "result", Any }, { "error", StringOrNull } }, C::Main, M::Sync },
        { "save_export", { { "kind", String }, { "name", String }, { "data", String } }, C::Main, M::Async },
    };
}

// Whole numbers stored as floats count too: 2.0 passes and 2.5 fails, because the cast drops the
// fraction and the comparison then differs.
bool is_integer(Json const& value)
{
    return value.is_number_integer() || (value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<long long>(value.get<double>())));
}

// Returns nullopt when the value fits, otherwise the text that ends the error message. A null
// pointer stands for an absent key and differs from JSON null: for a String, absence gives
// "missing required key" and null gives "expected a string".
std::optional<std::string> type_problem(ArgType type, Json const* value)
{
    bool absent_or_null = value == nullptr || value->is_null();
    switch (type) {
    case String:
        if (value == nullptr)
            return "missing required key";
        return value->is_string() ? std::nullopt : std::optional<std::string>("expected a string");
    case StringOrNull:
        return absent_or_null || value->is_string() ? std::nullopt : std::optional<std::string>("expected a string or null");
    case Boolean:
        if (value == nullptr)
            return "missing required key";
        return value->is_boolean() ? std::nullopt : std::optional<std::string>("expected a boolean");
    case BooleanOrNull:
        return absent_or_null || value->is_boolean() ? std::nullopt : std::optional<std::string>("expected a boolean or null");
    case Integer:
        if (value == nullptr)
            return "missing required key";
        return value->is_number() && is_integer(*value) ? std::nullopt : std::optional<std::string>("expected an integer");
    case IntegerOrNull:
        return absent_or_null || (value->is_number() && is_integer(*value)) ? std::nullopt : std::optional<std::string>("expected an integer or null");
    case Object:
        if (value == nullptr)
            return "missing required key";
        return value->is_object() ? std::nullopt : std::optional<std::string>("expected an object");
    // Absence passes too; read_arguments then stores null for the key.
    case Any:
        return std::nullopt;
    }
    return std::nullopt;
}

}

std::vector<CommandSpec> const& command_table()
{
    // Built on first use and kept until the program ends, so pointers from find_command stay
    // valid.
    static auto const table = build_table();
    return table;
}

CommandSpec const* find_command(std::string_view name)
{
    auto const& table = command_table();
    auto it = std::find_if(table.begin(), table.end(), [&](auto const& spec) { return spec.name == name; });
    return it == table.end() ? nullptr : &*it;
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view problem)
{
    return "invalid argument `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(problem);
}

std::string unknown_command_error(std::string_view command)
{
    return "unknown command `" + std::string(command) + "`";
}

Result<Json> read_arguments(CommandSpec const& spec, Json const& raw)
{
    // The explicit copy leaves the caller's value intact and, being a temporary, selects the
    // moving overload; passing raw itself would call this function again without end.
    return read_arguments(spec, Json(raw));
}

Result<Json> read_arguments(CommandSpec const& spec, Json&& raw)
{
    if (!raw.is_null() && !raw.is_object())
        return Error::from("invalid arguments for command `" + std::string(spec.name) + "`: expected an object");
    // Built from the declared keys only, so undeclared ones are dropped without an error.
    Json args = Json::object();
    for (auto const& arg : spec.args) {
        Json* value = nullptr;
        if (raw.is_object()) {
            auto it = raw.find(std::string(arg.key));
            if (it != raw.end())
                value = &*it;
        }
        // The check runs before the move. On a failure, earlier arguments may already have left
        // raw, so do not rely on its content afterwards.
        if (auto problem = type_problem(arg.type, value))
            return Error::from(argument_error(spec.name, arg.key, *problem));
        // A handler can index every declared key: open_file called with no arguments receives a
        // `path` of null.
        args[std::string(arg.key)] = value ? std::move(*value) : Json(nullptr);
    }
    return args;
}

// nullopt lets the call go on; otherwise the text is the refusal. Labels are compared exactly, so
// a save_file call from "settings" gets view_only_error.
std::optional<std::string> caller_rejection(CallerRule rule, std::string const& caller)
{
    switch (rule) {
    case CallerRule::Any:
        return std::nullopt;
    case CallerRule::Main:
        return caller == "main" ? std::nullopt : std::optional<std::string>(view_only_error);
    case CallerRule::Audience:
        return caller == "audience" ? std::nullopt : std::optional<std::string>("仅观众窗口可请求同步");
    case CallerRule::MainOrSettings:
        return caller == "main" || caller == "settings" ? std::nullopt : std::optional<std::string>("此窗口无权读取 MCP 状态");
    }
    return std::nullopt;
}

// A second registration under the same name replaces the first.
void CommandRegistry::add(std::string_view name, SyncHandler handler)
{
    m_sync.insert_or_assign(std::string(name), std::move(handler));
}

void CommandRegistry::add_async(std::string_view name, AsyncHandler handler)
{
    m_async.insert_or_assign(std::string(name), std::move(handler));
}

bool CommandRegistry::has_handler(std::string_view name) const
{
    return m_sync.contains(name) || m_async.contains(name);
}

void CommandRegistry::dispatch(std::string_view name, std::string const& caller, Json raw_args, Reply reply) const
{
    auto const* spec = find_command(name);
    // A table row without a handler gets the same answer as a name that is not in the table.
    if (spec == nullptr || !has_handler(name))
        return reply(Error::from(unknown_command_error(name)));

    // A window that may not call the command still gets the argument error first if its arguments
    // are wrong.
    auto args = read_arguments(*spec, std::move(raw_args));
    if (args.is_error())
        return reply(args.release_error());
    if (auto rejection = caller_rejection(spec->caller, caller))
        return reply(Error::from(*rejection));

    Call call { caller, args.release_value() };
    if (auto it = m_sync.find(name); it != m_sync.end()) {
        reply(it->second(call));
        return;
    }
    // The lookup cannot miss: has_handler succeeded and the synchronous map did not hold the name.
    // Call and reply are moved in, so the handler can keep them after dispatch returns.
    m_async.find(name)->second(std::move(call), std::move(reply));
}

} // namespace quillmark::commands
