// The program's texts: single-byte strings in the Windows-1252 code page, one byte per
// accented letter. Literals are written in UTF-8 for readability and turned into
// Windows-1252 bytes at compile time; a character that code page lacks fails to compile.
// Decoding for display happens at the toolkit boundary, not here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace text {

using Text = std::string_view;

// The characters 0x80..0x9F stand for in Windows-1252; 0 marks the five unused codes.
inline constexpr std::array<char32_t, 32> kHighControlRange = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Unicode character a Windows-1252 byte stands for, or 0 for the five unused codes.
constexpr char32_t decodeByte(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControlRange[byte - 0x80];
    return byte;
}

void compileTimeError(const char *why); // never defined: calling it in a constant expression fails

consteval unsigned char encodeChar(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kHighControlRange.size(); ++i)
        if (c != 0 && kHighControlRange[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    compileTimeError("character has no Windows-1252 byte");
    return 0;
}

template <std::size_t N>
struct Utf8Literal {
    char8_t units[N]{};
    consteval Utf8Literal(const char8_t (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            units[i] = s[i];
    }
};

template <std::size_t N>
struct Cp1252Bytes {
    std::array<char, N> bytes{};
    std::size_t size = 0;
};

template <std::size_t N>
consteval Cp1252Bytes<N> toCp1252(const Utf8Literal<N> &in)
{
    Cp1252Bytes<N> out;
    std::size_t i = 0;
    while (i + 1 < N) { // the last unit is the literal's terminating zero
        const unsigned lead = in.units[i];
        char32_t c = 0;
        std::size_t length = 1;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            length = 4;
        } else {
            compileTimeError("malformed UTF-8");
        }
        if (i + length >= N)
            compileTimeError("truncated UTF-8");
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned next = in.units[i + k];
            if ((next & 0xC0) != 0x80)
                compileTimeError("malformed UTF-8");
            c = (c << 6) | (next & 0x3F);
        }
        out.bytes[out.size++] = static_cast<char>(encodeChar(c));
        i += length;
    }
    return out;
}

template <Utf8Literal S>
inline constexpr Cp1252Bytes kStored = toCp1252(S);

} // namespace text

// u8"Début"_cp1252 is the five bytes 'D', 0xE9, 'b', 'u', 't', as a string_view into static storage.
template <text::Utf8Literal S>
consteval text::Text operator""_cp1252()
{
    return text::Text(text::kStored<S>.bytes.data(), text::kStored<S>.size);
}
