#include "displayprobe.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

namespace {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool xServerAnswers()
{
    if (environment("DISPLAY").empty())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The platforms the toolkit would try, in order, without their options.
std::vector<std::string> platformCandidates()
{
    std::vector<std::string> names;
    const std::string requested = environment("QT_QPA_PLATFORM");
    if (requested.empty()) {
        if (!environment("WAYLAND_DISPLAY").empty())
            names.emplace_back("wayland");
        names.emplace_back("xcb");
        return names;
    }
    std::string_view rest = requested;
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        names.emplace_back(entry.substr(0, entry.find(':')));
    }
    return names;
}

} // namespace

bool displayAvailable()
{
    for (const std::string &name : platformCandidates()) {
        if (name == "xcb") {
            if (xServerAnswers())
                return true;
        } else if (name.starts_with("wayland")) {
            if (!environment("WAYLAND_DISPLAY").empty())
                return true;
        } else if (!name.empty()) {
            return true; // offscreen, vnc, framebuffers: they need no desktop
        }
    }
    return false;
}
