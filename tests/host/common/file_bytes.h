/*
 * Reads and writes whole files as raw bytes, so tests can compare contents exactly.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quillmark::testing {

inline std::string read_bytes(std::filesystem::path const& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Creates missing parent folders.
inline void write_bytes(std::filesystem::path const& path, std::string const& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    // Opening truncates, so nothing of a longer old file remains.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace quillmark::testing
