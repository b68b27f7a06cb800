#pragma once
// CRC-32 of a byte range for a chosen reflected polynomial; the standard 0xEDB88320 (as zlib computes it)
// runs on libdeflate's hardware-assisted code, any other on a table built by setPolynomial.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vesk::FastMath {

class CRC32 final {
public:
    static constexpr std::uint32_t standardPolynomial = 0xEDB88320u;

    CRC32();
    void setPolynomial(std::uint32_t polynomial);
    [[nodiscard]] std::uint32_t getPolynomial() const { return polynomial; }

    [[nodiscard]] std::uint32_t calculateCRC(const std::string& bytes) const;
    [[nodiscard]] std::uint32_t calculateCRC(const void* data, std::size_t size) const;

private:
    std::uint32_t polynomial = standardPolynomial;
    std::array<std::uint32_t, 256> table{};
};

} // namespace Vesk::FastMath
