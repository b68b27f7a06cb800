#include "engine/PictureCache.hpp"

#include <SFML/Graphics/Image.hpp>
#include <future>
#include <map>
#include <memory>
#include <png.h>
#include <vector>

namespace Vesk {

namespace {

// A PNG through libpng, which decodes the large character sheets in about half the time the window
// library's own decoder takes; anything else, or a PNG libpng refuses, through the window library,
// which also reports the fault.
bool decode(const std::string& file, sf::Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, file.c_str()) != 0) {
        png.format = PNG_FORMAT_RGBA;
        std::vector<sf::Uint8> pixels(PNG_IMAGE_SIZE(png));
        if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0) {
            image.create(png.width, png.height, pixels.data());
            return true;
        }
    }
    png_image_free(&png);
    return image.loadFromFile(file);
}

// Null for a picture that did not decode.
using Decoded = std::unique_ptr<sf::Image>;

std::map<std::string, std::future<Decoded>>& waiting() {
    static std::map<std::string, std::future<Decoded>> all;
    return all;
}

} // namespace

void PictureCache::decodeAhead(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (waiting().count(file) != 0) {
            continue;
        }
        waiting().emplace(file, std::async(std::launch::async, [file] {
                              auto decoded = std::make_unique<sf::Image>();
                              return decode(file, *decoded) ? std::move(decoded) : nullptr;
                          }));
    }
}

std::unique_ptr<sf::Image> PictureCache::take(const std::string& file) {
    const auto it = waiting().find(file);
    if (it == waiting().end()) {
        return nullptr;
    }
    Decoded decoded = it->second.get();
    waiting().erase(it);
    return decoded;
}

bool PictureCache::take(const std::string& file, sf::Image& image) {
    const std::unique_ptr<sf::Image> decoded = take(file);
    if (!decoded) {
        return false;
    }
    // The window library's picture has no move: this copies.
    image = *decoded;
    return true;
}

void PictureCache::clear() {
    waiting().clear(); // each future's destructor waits for its thread
}

} // namespace Vesk
