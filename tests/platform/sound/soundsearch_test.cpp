// Where a cue named without a directory is found: the order of the folders, which entry
// wins, and names that carry their own directory.
#include "soundsearch.h"
#include "testsounds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

enum Entry { none, file, directory, danglingLink };

struct SearchCase
{
    const char *name;
    Entry entries[4]; // in each folder: current, program, relocated data, installed data
    int expected;     // index of the winning folder, -1 for not found
};

void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

class SearchOrder : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchOrder, FirstFolderHoldingTheNameWins)
{
    const SearchCase &c = GetParam();
    ScratchDir root;
    std::vector<fs::path> folders;
    for (int i = 0; i < 4; ++i) {
        folders.push_back(root / ("folder" + std::to_string(i)));
        fs::create_directory(folders.back());
        if (c.entries[i] == file)
            std::ofstream(folders.back() / "tick.wav") << "x";
        else if (c.entries[i] == directory)
            fs::create_directory(folders.back() / "tick.wav");
        else if (c.entries[i] == danglingLink)
            fs::create_symlink(root / "gone.wav", folders.back() / "tick.wav");
    }
    const auto found = resolveSoundName("tick.wav", folders);
    if (c.expected < 0)
        EXPECT_FALSE(found);
    else
        EXPECT_EQ(found, folders[std::size_t(c.expected)] / "tick.wav");
}

INSTANTIATE_TEST_SUITE_P(Search, SearchOrder, testing::Values(
    SearchCase{"nowhere", {none, none, none, none}, -1},
    SearchCase{"everywhere", {file, file, file, file}, 0},
    SearchCase{"program_folder_before_data", {none, file, file, file}, 1},
    SearchCase{"relocated_before_installed", {none, none, file, file}, 2},
    SearchCase{"installed_only", {none, none, none, file}, 3},
    SearchCase{"current_dir_only", {file, none, none, none}, 0},
    SearchCase{"directory_in_current_shadows_file", {directory, file, none, none}, 0},
    SearchCase{"dangling_link_in_current_shadows_file", {danglingLink, file, none, none}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Search, NameWithADirectoryIsTakenAsGiven)
{
    ScratchDir root;
    std::ofstream(root / "tick.wav") << "x";
    const std::vector<fs::path> folders{root.path()};
    EXPECT_EQ(resolveSoundName("sub/tick.wav", folders), fs::path("sub/tick.wav"));
    EXPECT_EQ(resolveSoundName("/no/such/tick.wav", folders), fs::path("/no/such/tick.wav"));
    EXPECT_EQ(resolveSoundName("./tick.wav", folders), fs::path("./tick.wav"));
    EXPECT_FALSE(resolveSoundName("", folders));
}

TEST(Search, FoldersAreCurrentProgramRelocatedThenTheBuildsOwn)
{
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    const std::vector<fs::path> folders = soundFolders();
    ASSERT_EQ(folders.size(), 4u);
    const std::vector<fs::path> expected{
        fs::current_path(), exeDir, (exeDir / "../share/quibrelle").lexically_normal()};
    EXPECT_EQ(std::vector<fs::path>(folders.begin(), folders.begin() + 3), expected);
    // A build with tests never looks where the package puts its cue: what the machine
    // has installed can't answer for a cue a test left out.
    EXPECT_NE(folders.back(), fs::path(QUIBRELLE_INSTALLED_DATA_DIR));
    EXPECT_FALSE(fs::exists(folders.back() / "tick.wav"));
}

} // namespace
