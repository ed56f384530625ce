#include "soundfile.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class Fd
{
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::optional<std::vector<unsigned char>> readHead(const std::filesystem::path &path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const std::size_t want = std::min<std::size_t>(std::size_t(st.st_size), kMaxSoundFileBytes);
    std::vector<unsigned char> bytes(want);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // shrank while reading, or an I/O error: decode what arrived
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

struct MemoryFile
{
    const unsigned char *data;
    sf_count_t size;
    sf_count_t pos = 0;
};

sf_count_t memLength(void *user) { return static_cast<MemoryFile *>(user)->size; }

sf_count_t memSeek(sf_count_t offset, int whence, void *user)
{
    auto *f = static_cast<MemoryFile *>(user);
    const sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
    // Offsets come straight from a file's header, anywhere in the 64-bit range: compare
    // before adding, as base + offset could overflow.
    if (offset < -base)
        return -1;
    f->pos = offset > f->size - base ? f->size : base + offset;
    return f->pos;
}

sf_count_t memRead(void *out, sf_count_t count, void *user)
{
    auto *f = static_cast<MemoryFile *>(user);
    const sf_count_t n = std::clamp<sf_count_t>(f->size - f->pos, 0, std::max<sf_count_t>(count, 0));
    std::memcpy(out, f->data + f->pos, std::size_t(n));
    f->pos += n;
    return n;
}

sf_count_t memWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t memTell(void *user) { return static_cast<MemoryFile *>(user)->pos; }

std::uint32_t word(const unsigned char *p, bool bigEndian, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return v;
}

bool plainTag(std::uint32_t tag)
{
    return tag == 1 /* PCM */ || tag == 3 /* IEEE float */ || tag == 6 /* A-law */ || tag == 7 /* mu-law */;
}

// A WAVE holding only a copy of the format chunk and the samples: all that libsndfile
// is shown of a file.
std::vector<unsigned char> minimalWave(bool bigEndian, const unsigned char *format, std::size_t formatLength,
                                       const unsigned char *samples, std::size_t sampleBytes)
{
    std::vector<unsigned char> out;
    out.reserve(28 + formatLength + sampleBytes);
    auto id = [&](const char *text) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(text[i]));
    };
    auto put32 = [&](std::size_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back((unsigned char)(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
    };
    const std::size_t formatPad = formatLength & 1;
    id(bigEndian ? "RIFX" : "RIFF");
    put32(4 + 8 + formatLength + formatPad + 8 + sampleBytes);
    id("WAVE");
    id("fmt ");
    put32(formatLength);
    out.insert(out.end(), format, format + formatLength);
    if (formatPad)
        out.push_back(0);
    id("data");
    put32(sampleBytes);
    out.insert(out.end(), samples, samples + sampleBytes);
    return out;
}

// What libsndfile is given of a file: nothing unless it is a RIFF/RIFX/RF64 WAVE whose
// format chunk names a plain encoding, and then only that chunk and the samples.
// libsndfile's ADPCM readers decode a first block while opening, before the encoding
// could be refused; its readers of the other chunks (LIST, cue, PEAK and the like) loop
// for ever on some bad lengths, and the cue needs none of them; its other container
// readers need never see a user's file. Only the chunk layout is read here; the
// decoding is libsndfile's.
std::optional<std::vector<unsigned char>> plainWave(const unsigned char *data, std::size_t size)
{
    if (size < 12 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const bool bigEndian = std::memcmp(data, "RIFX", 4) == 0;
    const bool rf64 = std::memcmp(data, "RF64", 4) == 0;
    if (!bigEndian && !rf64 && std::memcmp(data, "RIFF", 4) != 0)
        return std::nullopt;
    const unsigned char *format = nullptr;
    std::size_t formatLength = 0;
    std::uint64_t rf64DataLength = UINT64_MAX;
    std::size_t at = 12;
    while (size - at >= 8) {
        const unsigned char *chunk = data + at;
        const std::size_t length = word(chunk + 4, bigEndian, 4);
        const std::size_t room = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (format || length < 16 || room < length)
                return std::nullopt;
            std::uint32_t tag = word(chunk + 8, bigEndian, 2);
            if (tag == 0xFFFE) // extensible: the encoding is the sub-format's first two bytes
                tag = length >= 26 ? word(chunk + 8 + 24, bigEndian, 2) : 0;
            if (!plainTag(tag))
                return std::nullopt;
            format = chunk + 8;
            formatLength = length;
        } else if (rf64 && std::memcmp(chunk, "ds64", 4) == 0 && length >= 16 && room >= 16) {
            rf64DataLength = word(chunk + 16, false, 4) | std::uint64_t(word(chunk + 20, false, 4)) << 32;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                return std::nullopt; // no format before the samples
            // A data chunk longer than the bytes held is a file cut short (or read only
            // in part): its samples are decoded as far as they go.
            const std::uint64_t declared = rf64 && length == 0xFFFFFFFF ? rf64DataLength : length;
            const std::size_t sampleBytes = std::size_t(std::min<std::uint64_t>(declared, room));
            return minimalWave(bigEndian, format, formatLength, chunk + 8, sampleBytes);
        }
        // The pad byte after an odd-sized last chunk may be missing; stepping over it
        // must not take `at` past the end, where `size - at` wraps round.
        if (length + (length & 1) > room)
            return std::nullopt;
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

bool plainEncoding(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        break;
    default:
        return false;
    }
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

// libsndfile's floats are -1..1 with 16-bit values exactly k/32768, so this is exact for
// 16-bit sources; louder floats clip instead of wrapping round into noise.
std::int16_t toSample(float x)
{
    if (std::isnan(x))
        return 0;
    return std::int16_t(std::lrint(std::clamp(x * 32768.0f, -32768.0f, 32767.0f)));
}

} // namespace

std::optional<Pcm> decodeSound(const unsigned char *data, std::size_t size)
{
    const auto wave = plainWave(data, size);
    if (!wave)
        return std::nullopt;
    MemoryFile file{wave->data(), sf_count_t(wave->size())};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE *sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf)
        return std::nullopt;
    struct Closer { SNDFILE *sf; ~Closer() { sf_close(sf); } } closer{sf};

    if (!plainEncoding(info.format) || info.channels < 1 || info.channels > 2
        || info.samplerate < 8000 || info.samplerate > 192000)
        return std::nullopt;

    // Read as float for every encoding: libsndfile hands float files to a short reader
    // unscaled (full scale comes out as 1), so the conversion to 16 bits is done here.
    const sf_count_t maxFrames = sf_count_t(info.samplerate) * kMaxCueSeconds;
    const sf_count_t expected = info.frames > 0 ? std::min(info.frames, maxFrames) : maxFrames;
    Pcm pcm;
    pcm.rate = info.samplerate;
    pcm.channels = info.channels;
    pcm.samples.reserve(std::size_t(expected) * std::size_t(info.channels));
    std::vector<float> chunk(4096 * std::size_t(info.channels));
    sf_count_t got = 0;
    while (got < expected) {
        const sf_count_t n = sf_readf_float(sf, chunk.data(), std::min<sf_count_t>(4096, expected - got));
        if (n <= 0)
            break; // the header promised more than the bytes hold
        for (std::size_t i = 0; i < std::size_t(n) * std::size_t(info.channels); ++i)
            pcm.samples.push_back(toSample(chunk[i]));
        got += n;
    }
    if (got == 0)
        return std::nullopt;
    return pcm;
}

std::optional<Pcm> loadSoundFile(const std::filesystem::path &path)
{
    const auto bytes = readHead(path);
    if (!bytes)
        return std::nullopt;
    return decodeSound(bytes->data(), bytes->size());
}
