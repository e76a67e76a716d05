/*
 * Checks how the bind override in the environment steers LAN address lookup and show start-up. A
 * well-formed value comes back unchanged, a malformed one is an error, and an address that cannot
 * be bound makes start_show fail without leaving a current show. The variable is process-wide, so
 * the fixture puts it back to loopback after each test.
 */
#include "present/lan_address.h"
#include "present/presentation.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillmark::present {
namespace {

class LanBindOverride : public ::testing::Test {
protected:
    void TearDown() override { ::setenv(lan_bind_variable, "127.0.0.1", 1); }
};

TEST_F(LanBindOverride, OverrideIsUsedAndMalformedValuesFail)
{
    ::setenv(lan_bind_variable, "127.0.0.1", 1);
    auto address = find_lan_address();
    ASSERT_FALSE(address.is_error());
    EXPECT_EQ(address->to_string(), "127.0.0.1");

    ::setenv(lan_bind_variable, "not-an-address", 1);
    auto malformed = find_lan_address();
    ASSERT_TRUE(malformed.is_error());
    EXPECT_TRUE(malformed.error().message.starts_with("QUILLMARK_LAN_BIND")) << malformed.error().message;
}

TEST_F(LanBindOverride, ServerBindFailureStoresNoShow)
{
    // A documentation address that is on no interface of this machine: bind fails
    // locally, nothing is sent anywhere.
    ::setenv(lan_bind_variable, "192.0.2.1", 1);
    testing::FakePlatform fake;
    Presentation presentation(fake.platform);
    auto info = presentation.start_show(true, std::nullopt);
    ASSERT_TRUE(info.is_error());
    EXPECT_FALSE(info.error().message.empty());
    EXPECT_EQ(presentation.current_show(), nullptr);

    ::setenv(lan_bind_variable, "127.0.0.1", 1);
    // The same Presentation object starts a show right after the failed attempt, so a failure must
    // not count as a running show.
    EXPECT_FALSE(presentation.start_show(true, std::nullopt).is_error());
    EXPECT_FALSE(presentation.stop_show().is_error());
}

}
} // namespace quillmark::present
