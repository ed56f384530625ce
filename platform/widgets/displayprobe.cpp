#include "displayprobe.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>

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

// A variable left over from a session that has ended names a socket no one listens on,
// so the compositor is asked, as the X server is.
bool waylandCompositorAnswers()
{
    std::string socketPath = environment("WAYLAND_DISPLAY");
    if (socketPath.empty())
        socketPath = "wayland-0"; // what the toolkit's Wayland plugin falls back to
    if (socketPath.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        socketPath = runtime + '/' + socketPath;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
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
            if (waylandCompositorAnswers())
                return true;
        } else if (!name.empty()) {
            return true; // offscreen, vnc, framebuffers: they need no desktop
        }
    }
    return false;
}
