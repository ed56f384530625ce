// An X display name that no server answers on: a number with neither a lock file nor a
// socket, looked for above the numbers tests/ui/with-xserver draws its servers from.
// It says nothing of Wayland and starts nothing.
#pragma once

#include <filesystem>
#include <string>

inline std::string unusedXDisplay()
{
    for (int number = 40000;; ++number) {
        const std::string n = std::to_string(number);
        std::error_code ec;
        if (!std::filesystem::exists("/tmp/.X" + n + "-lock", ec)
            && !std::filesystem::exists("/tmp/.X11-unix/X" + n, ec))
            return ':' + n;
    }
}
