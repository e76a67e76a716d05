/*
 * Resolves paths on the disk and compares them as lists of components, so /a/b is a prefix of
 * /a/b/c but not of /a/bc. The comparisons are textual: they never touch the disk or resolve links
 * and `..`, so two spellings of one place match only after canonicalize has been applied to them.
 */
#include "paths.h"

#include "support/utf8.h"


#include <vector>

namespace quillmark::files {

using support::lossy_utf8;

namespace {

std::vector<std::string> components(std::filesystem::path const& path)
{
    std::vector<std::string> parts;
    for (auto const& part : path) {
        // A trailing separator shows up as an empty element.
        if (!part.empty())
            parts.push_back(part.native());
    }
    return parts;
}

}

Result<std::filesystem::path> canonicalize(std::filesystem::path const& path)
{
    std::error_code error;
    // The error_code overload reports a missing path through `error` instead of throwing.
    auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return Error::from(error.message());
    return canonical;
}

bool same_path(std::filesystem::path const& a, std::filesystem::path const& b)
{
    return components(a) == components(b);
}

bool path_starts_with(std::filesystem::path const& path, std::filesystem::path const& prefix)
{
    auto whole = components(path);
    auto head = components(prefix);
    if (head.size() > whole.size())
        return false;
    // The size check above keeps this from reading past `whole`. An empty prefix matches every
    // path.
    return std::equal(head.begin(), head.end(), whole.begin());
}

std::string path_text(std::filesystem::path const& path)
{
    return lossy_utf8(path.native());
}

} // namespace quillmark::files
