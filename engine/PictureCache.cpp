#include "engine/PictureCache.hpp"

#include <SFML/Graphics/Image.hpp>
#include <future>
#include <map>
#include <memory>

namespace Vesk {

namespace {

struct Decoded {
    sf::Image image;
    bool ok = false;
};

std::map<std::string, std::future<std::unique_ptr<Decoded>>>& waiting() {
    static std::map<std::string, std::future<std::unique_ptr<Decoded>>> all;
    return all;
}

} // namespace

void PictureCache::decodeAhead(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (waiting().count(file) != 0) {
            continue;
        }
        waiting().emplace(file, std::async(std::launch::async, [file] {
                              auto decoded = std::make_unique<Decoded>();
                              decoded->ok = decoded->image.loadFromFile(file);
                              return decoded;
                          }));
    }
}

bool PictureCache::take(const std::string& file, sf::Image& image) {
    const auto it = waiting().find(file);
    if (it == waiting().end()) {
        return false;
    }
    std::unique_ptr<Decoded> decoded = it->second.get();
    waiting().erase(it);
    if (!decoded->ok) {
        return false;
    }
    image = std::move(decoded->image);
    return true;
}

void PictureCache::clear() {
    waiting().clear(); // each future's destructor waits for its thread
}

} // namespace Vesk
