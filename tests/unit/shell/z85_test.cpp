/*
 * Checks the Z85 text encoding, which turns four bytes into five characters, and the invoke keys
 * written in its alphabet.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "vireo/shell/fresh_key.hpp"
#include "vireo/shell/z85.hpp"

namespace vireo::shell {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
    // The test vector of ZeroMQ RFC 32.
    const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, EncodesExtremesAndRefusesPartialBlocks) {
    const std::array<std::uint8_t, 4> zeros{0, 0, 0, 0};
    const std::array<std::uint8_t, 4> ones{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(z85_encode(zeros), "00000");
    // The block is one big-endian number written in base 85: 4294967295 / 85^4 is 82, and
    // character 82 of the alphabet, counted from 0, is "%".
    EXPECT_EQ(z85_encode(ones), "%nSc0");
    const std::array<std::uint8_t, 3> partial{1, 2, 3};
    EXPECT_EQ(z85_encode(partial), std::nullopt);
    // Empty input is a whole number of blocks, so it yields an empty string and not nullopt.
    EXPECT_EQ(z85_encode(std::span<const std::uint8_t>{}), "");
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto key = make_invoke_key();
        ASSERT_TRUE(key.ok());
        ASSERT_EQ(key->size(), 20u);
        EXPECT_EQ(key->find_first_not_of(alphabet), std::string::npos) << *key;
        seen.insert(*key);
    }
    // The set drops duplicates, so 50 entries mean that no key was repeated.
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace vireo::shell
