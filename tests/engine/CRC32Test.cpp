/*
 * Checks checksums against known values for two polynomials, and that one object can change
 * polynomial between calculations.
 */
#include "engine/CRC32.hpp"

#include <gtest/gtest.h>

namespace {

using Vesk::FastMath::CRC32;

TEST(CRC32, StandardPolynomialGivesTheReferenceCheckValues) {
    CRC32 crc;
    crc.setPolynomial(0xEDB88320u);
    EXPECT_EQ(crc.calculateCRC(std::string("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc.calculateCRC(std::string()), 0u);
    EXPECT_EQ(crc.calculateCRC(nullptr, 0), 0u);
    // The explicit length of 3 keeps the embedded zero byte, so a calculation that stopped at the
    // first zero would differ from the sized one.
    const std::string withZero("a\0b", 3);
    EXPECT_EQ(crc.calculateCRC(withZero), crc.calculateCRC(withZero.data(), withZero.size()));
}

TEST(CRC32, OtherPolynomialsUseTheirOwnTable) {
    CRC32 crc;
    crc.setPolynomial(0x82F63B78u); // CRC-32C, whose check value is published
    EXPECT_EQ(crc.calculateCRC(std::string("123456789")), 0xE3069283u);
    crc.setPolynomial(CRC32::standardPolynomial);
    EXPECT_EQ(crc.calculateCRC(std::string("123456789")), 0xCBF43926u);
}

} // namespace
