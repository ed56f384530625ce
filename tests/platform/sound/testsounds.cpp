/*
 * Builds a synthetic signal in memory, stores it through libsndfile in a chosen encoding, and
 * loads raw captures back as 16-bit samples. The signal and the writer share Pcm's layout, in
 * which the samples of one frame lie side by side, one per channel. Failures to open a file for
 * writing or to create the scratch folder are thrown as runtime_error.
 */
#include "testsounds.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

Pcm testSignal(double seconds, int rate, int channels)
{
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    const auto frames = std::size_t(std::lround(seconds * rate));
    pcm.samples.resize(frames * std::size_t(channels));
    for (std::size_t n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c) {
            const double tone = 6000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n) / rate);
            // Tone, channel offset and ramp add up well inside 16 bits: channel 0 spans about
            // -6000 to 6063, channel 1 sits 1000 higher. The ramp restarts every 64 frames.
            pcm.samples[n * std::size_t(channels) + std::size_t(c)] =
                std::int16_t(std::lround(tone) + 1000 * c + std::int16_t(n % 64));
        }
    return pcm;
}

void writeWav(const std::filesystem::path &path, const Pcm &pcm, int format)
{
    SF_INFO info{};
    info.samplerate = pcm.rate;
    info.channels = pcm.channels;
    info.format = format;
    SNDFILE *sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf)
        throw std::runtime_error("libsndfile can't write " + path.string() + ": " + sf_strerror(nullptr));
    const int sub = format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
        // A float WAV holds -1..1; libsndfile would store shorts unscaled.
        std::vector<float> floats(pcm.samples.begin(), pcm.samples.end());
        for (float &f : floats)
            f /= 32768.0f;
        sf_writef_float(sf, floats.data(), sf_count_t(pcm.frames()));
    } else {
        sf_writef_short(sf, pcm.samples.data(), sf_count_t(pcm.frames()));
    }
    sf_close(sf);
}

std::vector<std::int16_t> readRawSamples(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Integer division drops an odd last byte: 5 bytes give 2 samples. A file that can't be opened
    // gives none.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the X's in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "quibrelle-sound-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
