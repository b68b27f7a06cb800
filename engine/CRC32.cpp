/*
 * Computes a CRC with libdeflate or byte by byte through a 256-entry table, chosen on each call by
 * the polynomial set last.
 */
#include "engine/CRC32.hpp"

#include <libdeflate.h>

namespace Vesk::FastMath {

CRC32::CRC32() {
    setPolynomial(standardPolynomial);
}

void CRC32::setPolynomial(std::uint32_t newPolynomial) {
    polynomial = newPolynomial;
    // Entry i is byte i after eight reflected steps. Byte 128, for example, shifts down to 1 in
    // seven steps and the eighth leaves the polynomial itself.
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ polynomial : crc >> 1;
        table[i] = crc;
    }
}

std::uint32_t CRC32::calculateCRC(const std::string& bytes) const {
    return calculateCRC(bytes.data(), bytes.size());
}

std::uint32_t CRC32::calculateCRC(const void* data, std::size_t size) const {
    if (polynomial == standardPolynomial)
        return libdeflate_crc32(0, data, size);
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace Vesk::FastMath
