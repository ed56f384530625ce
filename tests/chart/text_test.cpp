/*
 * Checks the _cp1252 literal, which turns UTF-8 source text into Windows-1252 bytes, and
 * decodeByte, which turns one such byte back into a code point.
 */
#include "text.h"

#include <gtest/gtest.h>

TEST(Cp1252Literal, AccentedLettersBecomeOneByteEach)
{
    EXPECT_EQ(u8"éèêçàÉ"_cp1252, "\xE9\xE8\xEA\xE7\xE0\xC9");
    EXPECT_EQ(u8"plain ASCII\n"_cp1252, "plain ASCII\n");
    EXPECT_EQ(u8""_cp1252, "");
}

TEST(Cp1252Literal, CharactersOfTheHighControlRangeUseTheirOwnBytes)
{
    EXPECT_EQ(u8"€‚…œŸ"_cp1252, "\x80\x82\x85\x9C\x9F");
}

TEST(Cp1252Decode, IsTheInverseOfTheLiteralForEveryCharacter)
{
    // The 27 characters of 0x80 to 0x9F in byte order, then three from above, where byte and code
    // point are equal.
    constexpr text::Text all = u8"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ\u00A0¡ÿ"_cp1252;
    const char32_t expected[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178, 0xA0,
                                 0xA1, 0xFF};
    // Must stop the test on a mismatch, as the loop indexes both arrays.
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(text::decodeByte(static_cast<unsigned char>(all[i])), expected[i]) << i;
}

TEST(Cp1252Decode, UnusedCodesDecodeToNothing)
{
    // The five gaps among the 32 bytes from 0x80 to 0x9F.
    for (unsigned char unused : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(text::decodeByte(unused), U'\0') << int(unused);
}
