#include "fake_platform.h"

#include "app/rendering.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace quillmark::app;
using quillmark::testing::TemporaryFolder;

TEST(Rendering, OverrideWinsElseTheRenderNodeDecides)
{
    struct Case {
        std::optional<std::string> value;
        bool gpu;
        Rendering expected;
    };
    Case const cases[] = {
        { std::nullopt, true, Rendering::Accelerated },
        { std::nullopt, false, Rendering::Software },
        { "cpu", true, Rendering::Software },
        { "gpu", false, Rendering::Accelerated },
        // Anything else is no override.
        { "GPU", false, Rendering::Software },
        { "", true, Rendering::Accelerated },
    };
    for (auto const& c : cases)
        EXPECT_EQ(rendering_for(c.value, c.gpu), c.expected) << c.value.value_or("(unset)") << " gpu=" << c.gpu;
}

TEST(Rendering, OnlyARenderNodeCountsAsAGpu)
{
    TemporaryFolder temp;
    EXPECT_FALSE(has_gpu_render_node(temp.path() / "missing"));
    std::ofstream(temp.path() / "card0");
    EXPECT_FALSE(has_gpu_render_node(temp.path()));
    std::ofstream(temp.path() / "renderD128");
    EXPECT_TRUE(has_gpu_render_node(temp.path()));
}
