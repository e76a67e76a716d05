#pragma once

#include "files.h"

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace quillmark::files {

// Opening and saving drawings. The content is opaque here; the stamp (SHA-256 of the
// bytes, lower-case hex) detects changes on disk between the editor's read and write.
// Every function may block on the disk: call it off the UI thread.

struct OpenedDrawing {
    std::string path; // canonical
    std::string text;
    std::string stamp;
};

struct SavedDrawing {
    std::string path; // canonical
    std::string stamp;
};

nlohmann::json to_json(OpenedDrawing const&);
nlohmann::json to_json(SavedDrawing const&);

std::string stamp_of(std::string_view text);

// A path the user chose in the open dialog.
Result<OpenedDrawing> open_chosen_drawing(Files&, std::filesystem::path const& chosen);
// A path the page names: it must be authorized or inside a workspace root.
Result<OpenedDrawing> open_named_drawing(Files&, std::filesystem::path const& path);

// "画稿超出 25 MB 上限" for text above the limit; checked before any dialog.
Result<void> check_text_size(std::string_view text);

// A path the user chose in the save dialog (the overwrite was confirmed there).
Result<SavedDrawing> save_chosen_drawing(Files&, std::filesystem::path const& chosen, std::string_view text);
// An authorized drawing whose content on disk must still match `stamp`.
Result<SavedDrawing> save_open_drawing(Files&, std::filesystem::path const& path, std::string_view stamp, std::string_view text);
// An agent's save: parents created, no stamp comparison, no authorization test.
Result<SavedDrawing> save_drawing_to_path(Files&, std::filesystem::path const& path, std::string_view text);

// For the agent's open tool: canonicalize, require a drawing, authorize. The editor then
// opens the returned path with `open_file`.
Result<std::string> authorize_for_agent(Files&, std::filesystem::path const& path);

} // namespace quillmark::files
