#pragma once

#include "support/result.h"

#include <filesystem>
#include <functional>
#include <string>

namespace quillmark::files {

enum class EntryKind {
    Folder,
    File,
    Link,  // never followed
    Other, // devices, sockets, pipes
};

struct FolderEntry {
    std::string name; // raw bytes as on disk
    EntryKind kind;
};

// Reads a folder with the kinds the directory itself reports (no stat per entry unless
// the file system does not say). Stops early when `visit` returns false.
Result<void> read_folder(std::filesystem::path const& folder, std::function<bool(FolderEntry const&)> const& visit);

} // namespace quillmark::files
