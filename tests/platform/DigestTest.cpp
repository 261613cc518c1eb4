/*
 * Checks SHA-256 against known digests, for whole strings and for input fed piecemeal through
 * Update and closed by Final.
 */
#include "platform/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

TEST(Digest, GivesTheKnownSha256WhateverTheBlocks)
{
    EXPECT_EQ(DigestHex(Sha256Of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DigestHex(Sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestHex(Sha256Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million 'a's, fed in blocks of odd sizes; the object then starts anew.
    Sha256 hash;
    const std::string a(1000000, 'a');
    // Blocks of 1, 4, 13, 40 and so on, so the cuts fall at varying places within the hash's
    // 64-byte blocks; substr shortens the last one to what remains.
    for (size_t at = 0, step = 1; at < a.size(); at += step, step = step * 3 + 1)
        hash.Update(std::string_view(a).substr(at, step));
    EXPECT_EQ(DigestHex(hash.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    hash.Update("abc");
    EXPECT_EQ(DigestHex(hash.Final()), DigestHex(Sha256Of("abc")));
}

}  // namespace
}  // namespace qov
