/*
 * Loads named frame sequences from a JSON file and steps each on its own clock. loadFromFile
 * checks the whole file against the picture's size before it replaces any member, and the other
 * methods rely on what it checked: each sequence has at least one frame and a positive frame time.
 * A caller then passes elapsed seconds to update and puts the current frame on a sprite with
 * apply. Textures are shared between animations through a cache of weak references, while clocks
 * and frame positions belong to each Animation.
 */
#include "engine/Animation.hpp"

#include "engine/PictureCache.hpp"

#include <SFML/Graphics/Image.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace Vesk {

namespace {

using Json = nlohmann::json;

// Every character shares one copy of its picture; the cache holds it only while someone uses it.
std::shared_ptr<const sf::Texture> loadShared(const std::string& path) {
    // Weak references let a texture go with its last user; the next request for that path then
    // loads it again. The key is the path as spelled, so two spellings of one file give two
    // textures.
    static std::map<std::string, std::weak_ptr<const sf::Texture>> cache;
    if (auto existing = cache[path].lock())
        return existing;
    sf::Image image;
    // The file is decoded here only when PictureCache::take returns false. A failure leaves the
    // cache entry empty, so a later call tries again.
    if (!PictureCache::take(path, image) && !image.loadFromFile(path))
        return nullptr;
    auto texture = std::make_shared<sf::Texture>();
    if (!texture->loadFromImage(image))
        return nullptr;
    cache[path] = texture;
    return texture;
}

// A picture's size without its pixels: read from a PNG's header, else from the decoded picture.
bool pictureSize(const std::string& path, sf::Vector2u& size) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    // A PNG opens with these 16 bytes: its 8-byte signature, then the length (13) and name of the
    // IHDR chunk. Width and height follow at offsets 16 and 20, which is why 24 bytes are enough.
    static const unsigned char signature[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (in.read(reinterpret_cast<char*>(header), sizeof header) &&
        std::equal(std::begin(signature), std::end(signature), header)) {
        // PNG stores numbers with the high byte first: the bytes 0, 0, 3, 32 give 3 * 256 + 32 =
        // 800.
        const auto word = [&header](int at) {
            return static_cast<unsigned>(header[at]) << 24 | static_cast<unsigned>(header[at + 1]) << 16 |
                   static_cast<unsigned>(header[at + 2]) << 8 | static_cast<unsigned>(header[at + 3]);
        };
        size = {word(16), word(20)};
    } else {
        // Reached for other formats and for files too short to fill the header; these have to be
        // decoded in full to learn their size.
        sf::Image image;
        if (!image.loadFromFile(path))
            return false;
        size = image.getSize();
    }
    return true;
}

// Carries a message about bad file content up to loadFromFile, which prints it after the file's
// name. A type of its own keeps other runtime errors from being taken for bad content.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

sf::IntRect parseFrame(const Json& frame, const std::string& where, sf::Vector2u textureSize) {
    if (!frame.is_array() || frame.size() != 4)
        throw Invalid(where + " must be [left, top, width, height], not " + frame.dump());
    int values[4];
    for (int i = 0; i < 4; ++i) {
        if (!frame[i].is_number_integer())
            throw Invalid(where + " must hold whole numbers, not " + frame.dump());
        values[i] = frame[i].get<int>();
    }
    const sf::IntRect rect(values[0], values[1], values[2], values[3]);
    // The sums are made in 64 bits because left + width could overflow an int. A frame may end
    // exactly on the edge: left 90 and width 90 fit a picture 180 wide, but not one of 179.
    const bool inside =
        rect.left >= 0 && rect.top >= 0 && rect.width > 0 && rect.height > 0 &&
        static_cast<long long>(rect.left) + rect.width <= static_cast<long long>(textureSize.x) &&
        static_cast<long long>(rect.top) + rect.height <= static_cast<long long>(textureSize.y);
    if (!inside)
        throw Invalid(where + " " + frame.dump() + " is empty or lies outside the " +
                      std::to_string(textureSize.x) + "x" + std::to_string(textureSize.y) + " texture");
    return rect;
}

} // namespace

bool Animation::loadFromFile(const std::string& path, Picture keep) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw Invalid("cannot be opened");
        Json root;
        try {
            root = Json::parse(in);
        } catch (const Json::parse_error& error) {
            throw Invalid(std::string("is not valid JSON (") + error.what() + ")");
        }
        if (!root.is_object() || !root.contains("texture") || !root["texture"].is_string())
            throw Invalid("needs a \"texture\" file name");
        if (!root.contains("animations") || !root["animations"].is_object() || root["animations"].empty())
            throw Invalid("needs an \"animations\" object with at least one animation");

        const std::string textureName = root["texture"].get<std::string>();
        // The texture name is resolved against the animation file's folder, not the working
        // directory; an absolute name replaces the folder.
        const std::string texturePath = (std::filesystem::path(path).parent_path() / textureName).string();
        std::shared_ptr<const sf::Texture> loaded;
        sf::Vector2u pictureSizeRead;
        if (keep == Picture::Texture) {
            loaded = loadShared(texturePath);
            if (loaded)
                pictureSizeRead = loaded->getSize();
        }
        if (keep == Picture::Texture ? !loaded : !pictureSize(texturePath, pictureSizeRead))
            throw Invalid("names the texture \"" + textureName + "\", which cannot be loaded from \"" +
                          texturePath + "\"");

        // Sequences gather in a local map, so an error in a late animation leaves the previous
        // contents untouched.
        std::map<std::string, Sequence> parsed;
        for (const auto& [name, value] : root["animations"].items()) {
            const std::string where = "animation \"" + name + "\"";
            if (!value.is_object())
                throw Invalid(where + " must be an object");
            // update divides by this value, so zero must not get through.
            const auto spf = value.find("secondsPerFrame");
            if (spf == value.end() || !spf->is_number() || !(spf->get<double>() > 0.0) ||
                !std::isfinite(spf->get<double>()))
                throw Invalid(where + " needs a positive \"secondsPerFrame\"");
            const auto frames = value.find("frames");
            if (frames == value.end() || !frames->is_array() || frames->empty())
                throw Invalid(where + " needs a non-empty \"frames\" list");
            Sequence sequence;
            sequence.secondsPerFrame = spf->get<float>();
            for (std::size_t i = 0; i < frames->size(); ++i)
                sequence.frames.push_back(
                    parseFrame((*frames)[i], where + " frame " + std::to_string(i), pictureSizeRead));
            parsed.emplace(name, std::move(sequence));
        }
        // Nothing is refused from here on, so the members change together. A reload starts every
        // sequence at its first frame, and SizeOnly leaves the texture null.
        texture = std::move(loaded);
        picturePath = texturePath;
        sequences = std::move(parsed);
        return true;
    } catch (const Invalid& error) {
        // Messages from this file's own checks; the handler below takes the JSON library's
        // remaining errors, such as a number too large to represent.
        std::fprintf(stderr, "Animation \"%s\": %s\n", path.c_str(), error.what());
    } catch (const Json::exception& error) {
        std::fprintf(stderr, "Animation \"%s\": %s\n", path.c_str(), error.what());
    }
    return false;
}

void Animation::update(const std::string& name, float seconds) {
    const auto it = sequences.find(name);
    // Written as a negation so that NaN is refused along with zero and negative times; a NaN would
    // stay in `elapsed` for good.
    if (it == sequences.end() || !(seconds > 0.0f))
        return;
    Sequence& sequence = it->second;
    sequence.elapsed += seconds;
    if (sequence.elapsed < sequence.secondsPerFrame)
        return;
    // Whole frames at once, so that a long pause does not loop once per frame.
    const double steps = std::floor(static_cast<double>(sequence.elapsed) / sequence.secondsPerFrame);
    // Keeps the remainder so that timing does not drift. With 0.25 s frames, 0.1 s elapsed and 0.7
    // s added, 0.8 s makes 3 steps and leaves 0.05 s. Rounding can take the result just below
    // zero, hence the clamp.
    sequence.elapsed -= static_cast<float>(steps * sequence.secondsPerFrame);
    if (sequence.elapsed < 0.0f)
        sequence.elapsed = 0.0f;
    const auto count = sequence.frames.size();
    // The steps are reduced by the frame count before the cast, so a huge count cannot exceed the
    // integer's range. From frame 2 of 4, 3 steps give 5 % 4 = frame 1.
    sequence.current =
        static_cast<std::size_t>((static_cast<double>(sequence.current) + std::fmod(steps, count))) % count;
}

void Animation::restart(const std::string& name) {
    const auto it = sequences.find(name);
    if (it == sequences.end())
        return;
    it->second.elapsed = 0.0f;
    it->second.current = 0;
}

void Animation::apply(const std::string& name, sf::Sprite& sprite) const {
    const auto it = sequences.find(name);
    if (it == sequences.end() || !texture)
        return;
    // The sprite keeps only a pointer to the texture, so the texture must outlive its use by the
    // sprite. The rectangle is set second because setTexture may reset it on a sprite that had
    // none.
    sprite.setTexture(*texture);
    sprite.setTextureRect(it->second.frames[it->second.current]);
}

std::size_t Animation::getFrame(const std::string& name) const {
    const auto it = sequences.find(name);
    // Zero also stands for a sequence on its first frame; use has() to tell an unknown name apart.
    return it == sequences.end() ? 0 : it->second.current;
}

const Animation::Sequence* Animation::getSequence(const std::string& name) const {
    const auto it = sequences.find(name);
    // Points into the map, so the pointer is good only until the next successful loadFromFile or
    // the end of this Animation.
    return it == sequences.end() ? nullptr : &it->second;
}

} // namespace Vesk
