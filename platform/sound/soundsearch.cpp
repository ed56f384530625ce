/*
 * Builds a folder list from the process's present state, leaving out a folder the system can't
 * report, and probes it with one lstat per folder until a bare name matches.
 */
#include "soundsearch.h"

#include <sys/stat.h>

#include <system_error>

namespace fs = std::filesystem;

std::vector<fs::path> soundFolders()
{
    std::vector<fs::path> folders;
    std::error_code ec;
    if (fs::path cwd = fs::current_path(ec); !ec)
        folders.push_back(cwd);
    if (fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec && exe.has_parent_path()) {
        const fs::path dir = exe.parent_path();
        folders.push_back(dir);
        // A program in /opt/q/bin gives /opt/q/share/quibrelle, worked out on the text alone.
        folders.push_back((dir / ".." / "share" / "quibrelle").lexically_normal());
    }
    folders.emplace_back(QUIBRELLE_DATA_DIR);
    return folders;
}

std::optional<fs::path> resolveSoundName(std::string_view name, const std::vector<fs::path> &folders)
{
    if (name.empty())
        return std::nullopt;
    const fs::path given(name);
    // A name such as "sub/a.wav" skips the search and is returned even if nothing exists there.
    if (given.has_parent_path())
        return given;
    for (const fs::path &folder : folders) {
        fs::path candidate = folder / given;
        struct stat st;
        // lstat: a FIFO or a link to a device counts as found but is never opened here.
        if (::lstat(candidate.c_str(), &st) == 0)
            return candidate;
    }
    return std::nullopt;
}
