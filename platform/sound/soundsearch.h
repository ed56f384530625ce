// Where a sound named without a directory is looked for, and which candidate wins.
// Does not open or read the file; a name with a directory is taken as given.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// The folders searched, in order: the current directory, the program's own folder,
// <program folder>/../share/quibrelle (a moved installation), then the data folder
// the program was built for (the package's; a build with tests has one of its own).
std::vector<std::filesystem::path> soundFolders();

// The first folder that holds an entry called `name` wins, whatever kind of entry it
// is: the file the user put first in the order is the one played (or refused), never
// silently skipped for one further down.
std::optional<std::filesystem::path> resolveSoundName(std::string_view name,
                                                      const std::vector<std::filesystem::path> &folders);
