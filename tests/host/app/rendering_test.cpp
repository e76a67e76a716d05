/*
 * Pins the choice between accelerated and software drawing, first as a pure decision over three
 * inputs, then for the folder probe that looks for a GPU's render node.
 */
#include "fake_platform.h"

#include "app/rendering.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace quillmark::app;
using namespace quillmark::commands;
using quillmark::testing::TemporaryFolder;

TEST(Rendering, OverrideWinsThenAutomationThenTheRenderNode)
{
    struct Case {
        std::optional<std::string> value;
        bool automation;
        bool gpu;
        Rendering expected;
    };
    // "cpu" beats automation and a present GPU, both of which would give Accelerated. "GPU" in
    // capitals falls through, and without automation or a node it ends as Software.
    Case const cases[] = {
        { std::nullopt, false, true, Rendering::Accelerated },
        { std::nullopt, false, false, Rendering::Software },
        { std::nullopt, true, false, Rendering::Accelerated },
        { "cpu", true, true, Rendering::Software },
        { "gpu", false, false, Rendering::Accelerated },
        // Anything else is no override.
        { "GPU", false, false, Rendering::Software },
        { "", false, true, Rendering::Accelerated },
    };
    for (auto const& c : cases)
        EXPECT_EQ(rendering_for(c.value, c.automation, c.gpu), c.expected)
            << c.value.value_or("(unset)") << " automation=" << c.automation << " gpu=" << c.gpu;
}

TEST(Rendering, OnlyARenderNodeCountsAsAGpu)
{
    TemporaryFolder temp;
    EXPECT_FALSE(has_gpu_render_node(temp.path() / "missing"));
    // An empty file is enough, so the name decides: card0 does not count, renderD128 beside it
    // does.
    std::ofstream(temp.path() / "card0");
    EXPECT_FALSE(has_gpu_render_node(temp.path()));
    std::ofstream(temp.path() / "renderD128");
    EXPECT_TRUE(has_gpu_render_node(temp.path()));
}
