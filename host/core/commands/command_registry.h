#pragma once

#include "platform.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::commands {

enum class ArgType {
    String,
    StringOrNull,
    Boolean,
    BooleanOrNull,
    Integer,
    IntegerOrNull,
    Object,
    Any, // any JSON value, null included
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
};

// Who may call a command. Checked after the arguments were read and before anything
// else the command does.
enum class CallerRule {
    Any,
    Main,
    Audience,       // "仅观众窗口可请求同步"
    MainOrSettings, // "此窗口无权读取 MCP 状态"
};

enum class Mode {
    Sync,  // runs on the UI thread
    Async, // replies later, from any thread
};

struct CommandSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
    CallerRule caller;
    Mode mode;
};

// The whole channel vocabulary, in one table.
std::vector<CommandSpec> const& command_table();
CommandSpec const* find_command(std::string_view name);

struct Call {
    std::string caller; // the calling window's label, taken from the channel
    Json args;          // validated against the command's ArgSpec; null-able keys present as null
};

using CommandResult = Result<Json>;
using Reply = std::function<void(CommandResult)>;
using SyncHandler = std::function<CommandResult(Call const&)>;
// Asynchronous handlers own the call, so large arguments move on to a worker uncopied.
using AsyncHandler = std::function<void(Call, Reply)>;

std::string argument_error(std::string_view command, std::string_view key, std::string_view problem);
std::string unknown_command_error(std::string_view command);
inline constexpr char const* view_only_error = "此窗口只支持观看";

class CommandRegistry {
public:
    void add(std::string_view name, SyncHandler);
    void add_async(std::string_view name, AsyncHandler);

    // Reads the arguments, applies the caller rule and runs the handler. The reply may
    // come from another thread for asynchronous commands; the shell marshals it.
    void dispatch(std::string_view name, std::string const& caller, Json raw_args, Reply reply) const;

    bool has_handler(std::string_view name) const;

private:
    std::map<std::string, SyncHandler, std::less<>> m_sync;
    std::map<std::string, AsyncHandler, std::less<>> m_async;
};

// Validates `raw` (an object, or null/absent for an empty record) against the command's argument list.
// Declared values move out of `raw`.
Result<Json> read_arguments(CommandSpec const& spec, Json&& raw);
Result<Json> read_arguments(CommandSpec const& spec, Json const& raw);
std::optional<std::string> caller_rejection(CallerRule rule, std::string const& caller);

} // namespace quillmark::commands
