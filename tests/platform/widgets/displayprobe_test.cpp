// The display check before start-up, against a real X server: each way of naming the
// platform (options after a colon, lists split by semicolons) and whether a server or
// compositor answers. Runs under tests/ui/with-xserver, whose server is the live one.
#include "displayprobe.h"
#include "unuseddisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Selects what DISPLAY holds during a row: the value saved from the environment, a display from
// unusedXDisplay(), or no variable.
enum class X { answers, noServer, unset };

struct ProbeCase
{
    const char *name;
    const char *platform; // QT_QPA_PLATFORM, nullptr for unset
    X display;
    bool waylandNamed;    // WAYLAND_DISPLAY names a socket no compositor listens on
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const ProbeCase &c, std::ostream *os) { *os << c.name; }

// Keeps an unset variable apart from an empty one, and copies the value because a later setenv may
// invalidate getenv's pointer.
std::optional<std::string> variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char *name, const std::optional<std::string> &value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

class DisplayProbe : public testing::TestWithParam<ProbeCase>
{
protected:
    // Runs even when an assertion ends the body early, so one row's variables don't leak into the
    // next. A variable that was unset at the start is removed again, not set to an empty string.
    void TearDown() override
    {
        put("DISPLAY", savedDisplay);
        put("WAYLAND_DISPLAY", savedWayland);
        put("QT_QPA_PLATFORM", savedPlatform);
    }

    // These initialisers run when the fixture is constructed, before the body changes anything, so
    // they hold the original environment.
    const std::optional<std::string> savedDisplay = variable("DISPLAY");
    const std::optional<std::string> savedWayland = variable("WAYLAND_DISPLAY");
    const std::optional<std::string> savedPlatform = variable("QT_QPA_PLATFORM");
};

TEST_P(DisplayProbe, PredictsWhetherTheToolkitFindsADisplay)
{
    const ProbeCase &c = GetParam();
    // Checked before the first put, since the X::answers rows reuse this saved value as their live
    // display.
    ASSERT_TRUE(savedDisplay) << "needs a live X server: run under tests/ui/with-xserver";
    put("QT_QPA_PLATFORM", c.platform ? std::optional<std::string>(c.platform) : std::nullopt);
    put("DISPLAY", c.display == X::answers    ? savedDisplay
                   : c.display == X::noServer ? std::optional<std::string>(unusedXDisplay())
                                              : std::nullopt);
    // The process id keeps the name from matching a real compositor's socket.
    put("WAYLAND_DISPLAY", c.waylandNamed ? std::optional<std::string>("quibrelle-gone-" + std::to_string(::getpid()))
                                          : std::nullopt);
    EXPECT_EQ(displayAvailable(), c.expected);
}

// Rows come in pairs that isolate one factor. With a live X server and a dead Wayland name,
// "wayland;xcb" expects true because the list can fall through to xcb, while "wayland" alone
// expects false. The offscreen rows expect true with no display variable at all. Row names become
// test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Probe, DisplayProbe, testing::Values(
    ProbeCase{"x_answers", nullptr, X::answers, false, true},
    ProbeCase{"nothing_answers", nullptr, X::noServer, true, false},
    ProbeCase{"stale_wayland_name_then_x", nullptr, X::answers, true, true},
    ProbeCase{"xcb_with_options", "xcb:nomitshm", X::answers, false, true},
    ProbeCase{"xcb_with_options_no_server", "xcb:nomitshm", X::noServer, false, false},
    ProbeCase{"wayland_then_xcb", "wayland;xcb", X::answers, true, true},
    ProbeCase{"both_with_options", "wayland:nodecoration;xcb:nomitshm", X::answers, true, true},
    ProbeCase{"wayland_then_xcb_nothing_answers", "wayland;xcb", X::noServer, true, false},
    ProbeCase{"wayland_asked_alone", "wayland", X::answers, true, false},
    ProbeCase{"xcb_then_offscreen", "xcb;offscreen", X::unset, false, true},
    ProbeCase{"offscreen_with_options", "offscreen:size=640x480", X::unset, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
