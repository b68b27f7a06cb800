/*
 * Writes the index of packed character pieces to a binary file, reads it back and looks pieces up
 * by layer and frame. Saving gathers the whole file in memory through Writer, so that a checksum
 * over all of it can close it; loading checks signature, version and checksum before Reader takes
 * the fields off in the order they were written. A change to the layout therefore has to be made
 * in save() and load() alike. find() searches by halves, so entries filled by hand need
 * sortEntries() first, while load() sorts for itself.
 */
#include "world/CharacterIndex.hpp"

#include "engine/Animation.hpp"
#include "engine/CRC32.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <tuple>

namespace LUM {

namespace {

constexpr std::array<char, 8> signature{'L', 'U', 'M', 'A', 'T', 'L', 'A', 'S'};
constexpr std::uint32_t version = 1;

// The order shared by sortEntries() and find(): layer first, then left, top, width and height. If
// the two compared differently, the search would miss entries that exist.
auto key(CharacterLayer layer, const sf::IntRect& frame) {
    return std::make_tuple(static_cast<unsigned>(layer), frame.left, frame.top, frame.width, frame.height);
}

bool rectLess(const sf::IntRect& a, const sf::IntRect& b) {
    return std::tie(a.left, a.top, a.width, a.height) < std::tie(b.left, b.top, b.width, b.height);
}

class Writer final {
public:
    void word(std::uint32_t value) {
        // Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>((value >> shift) & 0xFFu));
        }
    }
    // A negative value keeps its bit pattern, so -1 goes out as 0xFFFFFFFF and Reader::number()
    // turns it back into -1.
    void number(int value) { word(static_cast<std::uint32_t>(value)); }
    void rect(const sf::IntRect& r) {
        number(r.left);
        number(r.top);
        number(r.width);
        number(r.height);
    }

    std::string bytes;
};

// Reads words from just past the signature onwards. It keeps a reference to the bytes, so the
// string must outlive it, and load() makes sure that the signature is there before the first read.
class Reader final {
public:
    Reader(const std::string& bytes, std::string path) : bytes(bytes), path(std::move(path)) {}

    [[noreturn]] void fail(const std::string& fault) const { throw std::runtime_error(path + ": " + fault); }
    [[noreturn]] void failShort() const {
        fail("the index ends early (" + std::to_string(bytes.size()) + " bytes); generate the assets again");
    }
    std::uint32_t word() {
        if (bytes.size() - at < 4) {
            failShort();
        }
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended
            // over the higher bits.
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at++])) << shift;
        }
        return value;
    }
    [[nodiscard]] std::size_t position() const { return at; }
    int number() { return static_cast<int>(word()); }
    sf::IntRect rect() {
        const int left = number();
        const int top = number();
        const int width = number();
        const int height = number();
        return {left, top, width, height};
    }
    // A count of records of `size` bytes each, refused when the rest of the file cannot hold them.
    std::size_t count(std::size_t size) {
        const std::size_t n = word();
        // Dividing what is left cannot overflow as n * size could: with 100 bytes left and records
        // of 44, a count of 2 passes and 3 is refused. It also stops a wrong count before the
        // caller sizes a vector by it.
        if (n > (bytes.size() - at) / size) {
            fail("the index names " + std::to_string(n) + " records but ends before them");
        }
        return n;
    }

private:
    const std::string& bytes;
    std::string path;
    std::size_t at = signature.size();
};

bool inside(const sf::IntRect& r, sf::Vector2u size) {
    // The sign tests come first, so the casts below only see non-negative values, whose sum fits
    // in an unsigned. A piece may touch the edge: left 90 and width 10 fit an atlas 100 wide.
    return r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0 &&
           static_cast<unsigned>(r.left) + static_cast<unsigned>(r.width) <= size.x &&
           static_cast<unsigned>(r.top) + static_cast<unsigned>(r.height) <= size.y;
}

} // namespace

std::vector<sf::IntRect> CharacterIndex::normalFrames(std::vector<sf::IntRect> frames) {
    // std::unique drops only neighbouring repeats, so equal rectangles must be brought together
    // first.
    std::sort(frames.begin(), frames.end(), rectLess);
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

std::vector<sf::IntRect> CharacterIndex::animationFrames(const Vesk::Animation& animation) {
    std::vector<sf::IntRect> frames;
    for (const auto& entry : animation.getSequences()) {
        frames.insert(frames.end(), entry.second.frames.begin(), entry.second.frames.end());
    }
    return normalFrames(std::move(frames));
}

void CharacterIndex::sortEntries() {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return key(a.layer, a.frame) < key(b.layer, b.frame); });
}

const CharacterIndex::Piece* CharacterIndex::find(CharacterLayer layer, const sf::IntRect& frame) const {
    const auto wanted = key(layer, frame);
    const auto it =
        std::lower_bound(entries.begin(), entries.end(), wanted,
                         [](const Entry& entry, const auto& k) { return key(entry.layer, entry.frame) < k; });
    // lower_bound stops at the first entry not below the wanted key, which may be a different one,
    // hence the comparison. The pointer leads into entries and lasts only until that vector
    // changes.
    return it != entries.end() && key(it->layer, it->frame) == wanted ? &it->piece : nullptr;
}

void CharacterIndex::save(const std::string& path) const {
    Writer out;
    out.bytes.assign(signature.begin(), signature.end());
    out.word(version);
    out.word(atlasSize.x);
    out.word(atlasSize.y);
    out.word(hairColumns);
    out.word(hairRows);
    out.word(hairFrameSize.x);
    out.word(hairFrameSize.y);
    out.rect(shadowFrame);
    out.word(static_cast<std::uint32_t>(bodyFrames.size()));
    for (const sf::IntRect& frame : bodyFrames) {
        out.rect(frame);
    }
    out.word(static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        out.word(static_cast<std::uint32_t>(entry.layer));
        out.rect(entry.frame);
        out.rect(entry.piece.atlas);
        out.number(entry.piece.offset.x);
        out.number(entry.piece.offset.y);
    }
    // The checksum is worked out before word() appends it, so it covers the signature and all
    // fields but not itself.
    out.word(Vesk::FastMath::CRC32().calculateCRC(out.bytes));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
    // This also catches a file that could not be opened, since the stream stays failed through the
    // write.
    if (!file.flush()) {
        throw std::runtime_error("could not write " + path);
    }
}

CharacterIndex CharacterIndex::load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error(path + ": the character atlas index is missing or cannot be read");
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Reader in(bytes, path);
    if (bytes.size() < signature.size() || !std::equal(signature.begin(), signature.end(), bytes.begin())) {
        in.fail("not a character atlas index");
    }
    // Room for the version and the checksum, 4 bytes each; it also keeps the size - 4 below from
    // wrapping.
    if (bytes.size() < signature.size() + 8) {
        in.failShort();
    }
    const auto stored = [&bytes] {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[bytes.size() - 4 + i]))
                     << (8 * i);
        }
        return value;
    }();
    if (const std::uint32_t found = in.word(); found != version) {
        in.fail("index version " + std::to_string(found) + ", this game reads version " +
                std::to_string(version));
    }
    if (Vesk::FastMath::CRC32().calculateCRC(bytes.data(), bytes.size() - 4) != stored) {
        in.fail("the index is damaged or cut short (its checksum does not match); generate the assets again");
    }
    CharacterIndex index;
    index.atlasSize.x = in.word();
    index.atlasSize.y = in.word();
    index.hairColumns = in.word();
    index.hairRows = in.word();
    index.hairFrameSize.x = in.word();
    index.hairFrameSize.y = in.word();
    index.shadowFrame = in.rect();
    // A rectangle is four words, 16 bytes.
    index.bodyFrames.resize(in.count(16));
    for (sf::IntRect& frame : index.bodyFrames) {
        frame = in.rect();
    }
    // An entry is eleven words, 44 bytes: the layer, two rectangles of four and the offset's two.
    index.entries.resize(in.count(44));
    for (Entry& entry : index.entries) {
        const std::uint32_t layer = in.word();
        // Hair is the last layer, so one added after it in the enum must take its place here.
        if (layer > static_cast<std::uint32_t>(CharacterLayer::Hair)) {
            in.fail("a piece of an unknown layer " + std::to_string(layer));
        }
        entry.layer = static_cast<CharacterLayer>(layer);
        entry.frame = in.rect();
        entry.piece.atlas = in.rect();
        entry.piece.offset.x = in.number();
        entry.piece.offset.y = in.number();
        if (!inside(entry.piece.atlas, index.atlasSize)) {
            in.fail("a piece lies outside the " + std::to_string(index.atlasSize.x) + "x" +
                    std::to_string(index.atlasSize.y) + " atlas");
        }
    }
    (void)in.word(); // the checksum, already compared
    if (in.position() != bytes.size()) {
        in.fail("the index has bytes past its end");
    }
    index.sortEntries();
    return index;
}

} // namespace LUM
