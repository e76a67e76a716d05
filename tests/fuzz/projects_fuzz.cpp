// projects.json as the host reads it: a list it accepts is stored as text that reads
// back as the same list, and containment never counts an empty root.
#include "fuzz_support.h"

#include "files/projects.h"

using namespace quillmark::files;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto parts = quillmark::fuzz::split_input(quillmark::fuzz::input_text(data, size));
    auto read = parse_projects(std::string(parts[0]));
    if (read.is_error()) {
        FUZZ_CHECK(!read.error().message.empty());
        return 0;
    }
    auto stored = serialise_projects(*read);
    auto again = parse_projects(stored);
    FUZZ_CHECK(!again.is_error());
    FUZZ_CHECK(*again == *read);

    if (parts.size() > 1) {
        std::filesystem::path probe { std::string(parts[1]) };
        bool inside = is_inside_roots(*read, probe);
        bool any_root = false;
        for (auto const& project : *read) {
            for (auto const& root : project.roots)
                any_root |= !root.empty();
        }
        FUZZ_CHECK(any_root || !inside);
    }
    return 0;
}
