/*
 * Builds the sound files that the loader's tests feed it: a table of rows that each put one bad
 * tick.wav in a given folder, and a separate maker for a valid but hour-long one. Rows either
 * write raw bytes, create a special file system entry, or encode a real signal through libsndfile
 * in a form that must be refused. They all use the same file name, so each needs a folder of its
 * own; making a link or a FIFO fails if the name is taken.
 */
#include "badsoundfiles.h"

#include "testsounds.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path cue(const fs::path &dir) { return dir / "tick.wav"; }

void writeBytes(const fs::path &path, const std::string &bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // caller reads them back.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string noise(std::size_t size)
{
    // The fixed seed gives the same bytes on each run, as the standard defines the output of
    // mt19937.
    std::mt19937 random(20240611);
    std::string bytes(size, '\0');
    for (char &b : bytes)
        b = char(random() & 0xff);
    return bytes;
}

// Writes 0.2 seconds of proper signal, so a row built on it is bad for its format, channel count
// or rate alone.
fs::path encoded(const fs::path &dir, int format, int channels = 1, int rate = 48000)
{
    writeWav(cue(dir), testSignal(0.2, rate, channels), format);
    return cue(dir);
}

const std::vector<BadSoundFile> table = {
    {"missing", [](const fs::path &dir) { return cue(dir); }},
    {"empty", [](const fs::path &dir) { writeBytes(cue(dir), ""); return cue(dir); }},
    {"truncated_header", [](const fs::path &dir) {
         encoded(dir, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
         // 30 bytes is less than the 44 of a plain WAV header, so the file ends before any sample.
         writeBytes(cue(dir), readBytes(cue(dir)).substr(0, 30));
         return cue(dir);
     }},
    {"garbage", [](const fs::path &dir) { writeBytes(cue(dir), noise(4096)); return cue(dir); }},
    {"garbage_behind_wave_magic", [](const fs::path &dir) {
         // The size field reads 0x7FFFFFFF in little-endian order, far more than the 4096 bytes of
         // noise that follow.
         writeBytes(cue(dir), "RIFF\xff\xff\xff\x7fWAVE" + noise(4096));
         return cue(dir);
     }},
    {"directory", [](const fs::path &dir) { fs::create_directory(cue(dir)); return cue(dir); }},
    {"fifo", [](const fs::path &dir) {
         // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang.
         if (::mkfifo(cue(dir).c_str(), 0600) != 0)
             throw std::runtime_error("mkfifo failed");
         return cue(dir);
     }},
    {"link_to_dev_zero", [](const fs::path &dir) { fs::create_symlink("/dev/zero", cue(dir)); return cue(dir); }},
    {"dangling_link", [](const fs::path &dir) { fs::create_symlink(dir / "nowhere.wav", cue(dir)); return cue(dir); }},
    {"huge_sparse", [](const fs::path &dir) {
         std::ofstream(cue(dir)).close();
         // resize_file needs an existing file, hence the empty one first. The length is 64 GiB,
         // and the cast is needed because 64 << 30 overflows an int.
         fs::resize_file(cue(dir), std::uintmax_t(64) << 30);
         return cue(dir);
     }},
    {"ima_adpcm", [](const fs::path &dir) { return encoded(dir, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM); }},
    {"ms_adpcm", [](const fs::path &dir) { return encoded(dir, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM); }},
    {"gsm610", [](const fs::path &dir) { return encoded(dir, SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000); }},
    {"aiff_named_wav", [](const fs::path &dir) { return encoded(dir, SF_FORMAT_AIFF | SF_FORMAT_PCM_16); }},
    {"six_channels", [](const fs::path &dir) { return encoded(dir, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6); }},
    {"rate_4000", [](const fs::path &dir) { return encoded(dir, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 4000); }},
    {"no_samples", [](const fs::path &dir) {
         writeWav(cue(dir), Pcm{48000, 1, {}}, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
         return cue(dir);
     }},
};

} // namespace

const std::vector<BadSoundFile> &badSoundFiles() { return table; }

fs::path makeHourLongWav(const fs::path &dir)
{
    SF_INFO info{};
    info.samplerate = kHourLongRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *sf = sf_open(cue(dir).c_str(), SFM_WRITE, &info);
    if (!sf)
        throw std::runtime_error("libsndfile can't write the hour-long file");
    const Pcm head = testSignal(1.0, kHourLongRate);
    sf_writef_short(sf, head.samples.data(), sf_count_t(head.frames()));
    const std::vector<std::int16_t> silence(kHourLongRate, 0);
    // Starts at 1 because the signal took the first second: 3600 x 8000 = 28,800,000 frames, about
    // 58 MB, written from a single one-second buffer.
    for (int second = 1; second < 3600; ++second)
        sf_writef_short(sf, silence.data(), kHourLongRate);
    // Closing completes the header with the final length, so it must come before the path is
    // handed out.
    sf_close(sf);
    return cue(dir);
}
