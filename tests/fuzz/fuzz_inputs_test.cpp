// The fuzz corpus, replayed through the loader in the normal builds (and so under the
// sanitizer build too): every seed is a WAV the loader plays, and every input that once
// made the fuzzer fail is now handled without fault.
#include "soundfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Seed
{
    const char *file;
    int rate;
    int channels;
    std::size_t frames;
};

void PrintTo(const Seed &s, std::ostream *os) { *os << s.file; }

// Seeds from tests/fuzz/make-seeds: each of the 48-frame files is a separate way of
// laying out a plain WAV, so a loader that refuses one has lost a real encoding.
const Seed seeds[] = {
    {"tick.wav", 48000, 1, 2160},
    {"pcm16_stereo.wav", 44100, 2, 48},
    {"pcm8.wav", 22050, 1, 48},
    {"pcm24.wav", 96000, 1, 48},
    {"pcm32.wav", 48000, 1, 48},
    {"float32.wav", 48000, 1, 48},
    {"float64.wav", 48000, 1, 48},
    {"alaw.wav", 8000, 1, 48},
    {"mulaw.wav", 8000, 1, 48},
    {"extensible_stereo.wav", 48000, 2, 48},
    {"extensible_float.wav", 48000, 1, 48},
    {"big_endian.wav", 48000, 1, 48},
    {"rf64.wav", 48000, 1, 48},
    {"rf64_length_in_ds64.wav", 48000, 1, 48},
    {"odd_list_chunk.wav", 48000, 1, 48},
};

class FuzzSeed : public testing::TestWithParam<Seed> {};

TEST_P(FuzzSeed, IsPlayedWhole)
{
    const Seed &s = GetParam();
    const auto pcm = loadSoundFile(fs::path(SEEDS_DIR) / s.file);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->rate, s.rate);
    EXPECT_EQ(pcm->channels, s.channels);
    EXPECT_EQ(pcm->frames(), s.frames);
    int loudest = 0;
    for (const auto v : pcm->samples)
        loudest = std::max(loudest, std::abs(int(v)));
    EXPECT_GT(loudest, 8000) << "decoded to near silence";
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzSeed, testing::ValuesIn(seeds),
                         [](const auto &info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(Corpus, EverySeedFileIsListed)
{
    std::set<std::string> listed, present;
    for (const Seed &s : seeds)
        listed.insert(s.file);
    for (const auto &entry : fs::directory_iterator(SEEDS_DIR))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, listed);
}

// Each file here once crashed or hung the fuzzer; the sanitizer build is what shows a
// fault coming back (an overread need not crash a plain build).
TEST(Corpus, KeptFailuresAreHandled)
{
    int replayed = 0;
    for (const auto &entry : fs::directory_iterator(REGRESSIONS_DIR)) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto bytes = readAll(entry.path());
        const auto pcm = decodeSound(bytes.data(), bytes.size());
        if (pcm) {
            EXPECT_GE(pcm->channels, 1);
            EXPECT_LE(pcm->channels, 2);
            EXPECT_FALSE(pcm->samples.empty());
        }
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
