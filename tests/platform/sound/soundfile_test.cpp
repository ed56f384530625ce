// The loader: which encodings it decodes (and how faithfully), which files it refuses,
// and that refusing never waits on the file.
#include "badsoundfiles.h"
#include "soundfile.h"
#include "testsounds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;

// One row of the round trip: the signal is written in this format and read back, and tolerance is
// counted in 16-bit sample steps.
struct Encoding
{
    const char *name;
    int format;
    int channels;
    int rate;
    int tolerance; // largest sample difference the encoding may introduce
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Encoding; failures then show the case name.
void PrintTo(const Encoding &c, std::ostream *os) { *os << c.name; }

class AcceptedEncoding : public testing::TestWithParam<Encoding> {};

TEST_P(AcceptedEncoding, DecodesToTheSamplesWritten)
{
    const Encoding &e = GetParam();
    ScratchDir dir;
    const Pcm written = testSignal(0.25, e.rate, e.channels);
    writeWav(dir / "tick.wav", written, e.format);

    const auto loaded = loadSoundFile(dir / "tick.wav");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->rate, e.rate);
    EXPECT_EQ(loaded->channels, e.channels);
    // Must stop the test on a mismatch, since the loop indexes both vectors by the written length.
    ASSERT_EQ(loaded->samples.size(), written.samples.size());
    int worst = 0;
    // The subtraction is done in int, so even 32767 against -32768 gives 65535 and does not wrap.
    for (std::size_t i = 0; i < written.samples.size(); ++i)
        worst = std::max(worst, std::abs(loaded->samples[i] - written.samples[i]));
    EXPECT_LE(worst, e.tolerance);
}

// One 8-bit step spans 256 16-bit steps, hence the pcm_u8 tolerance. The 24 and 32-bit formats
// hold a 16-bit sample exactly, so they allow no difference. Names become part of the test names
// and must be unique, using only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Loader, AcceptedEncoding, testing::Values(
    Encoding{"pcm_u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 256},
    Encoding{"pcm_16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 0},
    Encoding{"pcm_16_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0},
    Encoding{"pcm_16_big_endian", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 1, 48000, 0},
    Encoding{"pcm_24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000, 0},
    Encoding{"pcm_32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 48000, 0},
    Encoding{"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 1},
    Encoding{"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 48000, 1},
    Encoding{"ulaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 256},
    Encoding{"alaw", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000, 256},
    Encoding{"wavex_16", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 48000, 0},
    Encoding{"rf64_16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, 48000, 0}),
    [](const auto &info) { return std::string(info.param.name); });

class RefusedFile : public testing::TestWithParam<BadSoundFile> {};

TEST_P(RefusedFile, IsRefusedAtOnce)
{
    ScratchDir dir;
    const auto path = GetParam().make(dir.path());
    // The clock starts after the file is made, so only the refusal is timed.
    const auto start = Clock::now();
    EXPECT_FALSE(loadSoundFile(path));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)); // "does not hang", not a speed target
}

// The playback tests draw on the same list, so a file added there must be both refused here and
// answered with the default tone.
INSTANTIATE_TEST_SUITE_P(Loader, RefusedFile, testing::ValuesIn(badSoundFiles()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Loader, HourLongFileIsCutToItsFirstSeconds)
{
    ScratchDir dir;
    const auto loaded = loadSoundFile(makeHourLongWav(dir.path()));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->frames(), std::size_t(kHourLongRate) * kMaxCueSeconds);
    const Pcm head = testSignal(1.0, kHourLongRate);
    // The length compared is that of the one-second head, so the frame count has to be checked
    // first.
    EXPECT_TRUE(std::equal(head.samples.begin(), head.samples.end(), loaded->samples.begin()));
}

TEST(Loader, FloatsAreScaledToFullRangeAndClipped)
{
    ScratchDir dir;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Written through libsndfile directly, because the 16-bit samples of a Pcm can't hold values
    // beyond full scale.
    SNDFILE *sf = sf_open((dir / "tick.wav").c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(sf);
    const float written[] = {0.5f, -0.25f, 1.5f, -1.5f, 4.0f, std::nanf("")};
    sf_writef_float(sf, written, std::size(written));
    // Closing completes the file, so it must come before the load.
    sf_close(sf);

    const auto loaded = loadSoundFile(dir / "tick.wav");
    ASSERT_TRUE(loaded);
    // Scaling is by 32768: 0.5 gives 16384 and -0.25 gives -8192. 1.5 would be 49152 and is held
    // at 32767, where wrapping would turn it into -16384. NaN becomes silence.
    EXPECT_EQ(loaded->samples, (std::vector<std::int16_t>{16384, -8192, 32767, -32768, 32767, 0}));
}

} // namespace
