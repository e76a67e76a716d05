/*
 * Finds the per-user data folder from the environment and, on request, creates it; failures come
 * back as an Error.
 */
#include "app_data.h"

#include <cstdlib>
#include <system_error>

namespace quillmark::support {

namespace {

// An empty variable counts as unset, so the lookup moves on instead of building a relative path.
char const* non_empty_env(char const* name)
{
    char const* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

}

Result<std::filesystem::path> application_data_root()
{
    if (auto* appdata = non_empty_env("APPDATA"))
        return std::filesystem::path(appdata) / application_identifier;
    if (auto* xdg = non_empty_env("XDG_CONFIG_HOME"))
        return std::filesystem::path(xdg) / application_identifier;
    if (auto* home = non_empty_env("HOME"))
        return std::filesystem::path(home) / ".config" / application_identifier;
    return Error::from("cannot find the application data folder: neither APPDATA, XDG_CONFIG_HOME nor HOME is set");
}

Result<std::filesystem::path> application_data_folder()
{
    auto folder = TRY(application_data_root());
    std::error_code error;
    // A folder that already exists is not an error, so repeated calls succeed.
    std::filesystem::create_directories(folder, error);
    if (error)
        return Error::from(error.message());
    return folder;
}

} // namespace quillmark::support
