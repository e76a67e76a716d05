// The workspace actions over a fuzzed projects.json in a real data folder. A refused
// action leaves the file byte for byte as it was; an accepted one leaves a file that
// reads as the list it returned.
#include "fuzz_support.h"

#include "files/file_io.h"
#include "support/utf8.h"
#include "files/workspaces.h"
#include "support/app_data.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace quillmark::files;

namespace {

std::filesystem::path data_folder()
{
    static std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-fuzz-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        FUZZ_CHECK(made != nullptr);
        ::setenv("APPDATA", made, 1);
        auto resolved = quillmark::support::application_data_folder();
        FUZZ_CHECK(!resolved.is_error());
        std::atexit([] { std::error_code ignored; std::filesystem::remove_all(std::filesystem::path(::getenv("APPDATA")), ignored); });
        return *resolved;
    }();
    return folder;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // projects.json, action, project id, value, and the folder the dialog picked.
    auto parts = quillmark::fuzz::split_input(quillmark::fuzz::input_text(data, size));
    parts.resize(5);
    // Action, id and name arrive in JSON (the page's channel, the agent's bridge), so
    // they are UTF-8; the dialog's folder is any path.
    for (int i = 1; i <= 3; ++i) {
        if (!quillmark::support::is_valid_utf8(parts[i]))
            return 0;
    }
    auto path = data_folder() / projects_file_name;
    std::filesystem::remove(path);
    if (!parts[0].empty()) {
        std::ofstream(path, std::ios::binary) << parts[0];
    }
    std::optional<std::string> chosen;
    if (!parts[4].empty())
        chosen = std::string(parts[4]);

    Files files;
    auto before = read_file_if_exists(path);
    FUZZ_CHECK(!before.is_error());
    auto outcome = run_workspace_action(files, std::string(parts[1]), std::string(parts[2]), std::string(parts[3]), chosen);
    auto after = read_file_if_exists(path);
    FUZZ_CHECK(!after.is_error());
    if (outcome.is_error() || parts[1] == "read") {
        FUZZ_CHECK(*after == *before);
        return 0;
    }
    FUZZ_CHECK(*after);
    auto stored = parse_projects(**after);
    FUZZ_CHECK(!stored.is_error());
    FUZZ_CHECK(*stored == *outcome);
    return 0;
}
