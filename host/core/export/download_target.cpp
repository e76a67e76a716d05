/*
 * Picks a path in the folder for a download by testing the suggested name first and then numbered
 * variants of it, without creating the file.
 */
#include "download_target.h"

namespace quillmark::exporting {

std::filesystem::path free_download_path(std::filesystem::path const& folder, std::string const& suggested)
{
    // The page names the file; only its last component may choose where it lands.
    std::string name = std::filesystem::path(suggested).filename().string();
    // The search also returns npos for an empty string, so "", "." and ".." all end up here.
    if (name.find_first_not_of('.') == std::string::npos)
        name = "download";
    std::filesystem::path const wanted = folder / name;
    std::error_code error;
    if (!std::filesystem::exists(wanted, error) && !error)
        return wanted;
    // Only the last extension is split off: "a.tar.gz" is retried as "a.tar (1).gz".
    std::string const stem = wanted.stem().string();
    std::string const extension = wanted.extension().string();
    for (int n = 1;; ++n) {
        std::filesystem::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
        if (!std::filesystem::exists(candidate, error) && !error)
            return candidate;
    }
}

} // namespace quillmark::exporting
