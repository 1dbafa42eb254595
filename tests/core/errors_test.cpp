/*
 * Checks that core::IoError, caught as std::runtime_error, reports exactly its message, and that
 * build_keys::private_key is five alphabetic characters.
 */
#include "core/errors.h"
#include "build_keys.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(Errors, MessageIsExactlyTheText) {
    try {
        throw core::IoError("No such port");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No such port");
    }
}

TEST(BuildKeys, PrivateKeyIsFiveLetters) {
    ASSERT_EQ(std::strlen(build_keys::private_key), 5u);
    for (char c : std::string(build_keys::private_key)) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)));
}
