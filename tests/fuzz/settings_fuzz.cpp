// settings.json as the host reads it. A record it accepts normalises to a fixed point,
// and what the host stores for it reads back as the same record.
#include "fuzz_support.h"

#include "app/settings.h"

using namespace quillmark::app;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto read = parse_settings(quillmark::fuzz::input_text(data, size));
    if (read.is_error()) {
        FUZZ_CHECK(!read.error().message.empty());
        return 0;
    }
    auto normal = normalise(*read);
    FUZZ_CHECK(normalise(normal) == normal);
    FUZZ_CHECK(normal.default_stroke_width >= 1 && normal.default_stroke_width <= 80);
    FUZZ_CHECK(normal.max_open_tabs >= 1 && normal.max_open_tabs <= 100);

    auto stored = serialise_settings(normal);
    auto again = parse_settings(stored);
    FUZZ_CHECK(!again.is_error());
    FUZZ_CHECK(*again == normal);
    FUZZ_CHECK(serialise_settings(*again) == stored);
    return 0;
}
