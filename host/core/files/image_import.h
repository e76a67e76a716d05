#pragma once

#include "files.h"

#include "support/result.h"

#include <filesystem>
#include <string>

namespace quillmark::files {

// A dropped (authorized) PNG, JPEG or WebP picture of at most 25 MiB as a data URL. The
// type follows the extension only; the bytes are not inspected.
Result<std::string> dropped_image_data_url(Files&, std::filesystem::path const& path);

} // namespace quillmark::files
