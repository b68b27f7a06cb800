/*
 * Loads assets into three name-keyed stores and hands out plain pointers into them. A picture
 * comes from PictureCache when it was decoded ahead, otherwise from its file; music is opened from
 * a file that stays with it. Each resource is built completely before it is stored, so a load that
 * throws leaves the stores as they were.
 */
#include "engine/ResourceManager.hpp"

#include "engine/File.hpp"
#include "engine/PictureCache.hpp"

#include <SFML/Graphics/Image.hpp>
#include <map>
#include <memory>
#include <stdexcept>

namespace LUM {
namespace {

// Music streams from its file while it plays, so the file lives beside it.
struct StreamedMusic {
    // Declared before the music so that it is destroyed after it: the music may read from this
    // file until its own destructor has run.
    std::unique_ptr<Vesk::File> file;
    sf::Music music;
};

// Each resource has its own allocation, so its address stays the same however many others are
// added later.
template <class T> using Store = std::map<std::string, std::unique_ptr<T>>;

// Function-local statics: created on first use, destroyed at exit after main
// returns, and so after the entity system whose components point into them.
Store<Vesk::Spritesheet>& spritesheets() {
    static Store<Vesk::Spritesheet> store;
    return store;
}
Store<sf::Texture>& textures() {
    static Store<sf::Texture> store;
    return store;
}
Store<StreamedMusic>& musics() {
    static Store<StreamedMusic> store;
    return store;
}

[[noreturn]] void failLoad(const std::string& path) {
    throw std::runtime_error("ResourceManager::load - Failed to load from " + path);
}

template <class T> T* find(Store<T>& store, const std::string& name) {
    auto it = store.find(name);
    return it == store.end() ? nullptr : it->second.get();
}

} // namespace

void ResourceManager::loadSpritesheet(const std::string& name, const std::string& path, std::uint8_t columns,
                                      std::uint8_t rows) {
    auto sheet = std::make_unique<Vesk::Spritesheet>();
    sf::Image decoded;
    // Taking a picture removes it from the cache, so a second load of the same path reads the
    // file. A picture that failed to decode ahead also goes that way.
    if (Vesk::PictureCache::take(path, decoded)) {
        if (!sheet->loadFromImage(decoded, columns, rows))
            failLoad(path);
    } else {
        Vesk::File file(path, 0, true);
        if (!file || !sheet->loadFromStream(file, columns, rows))
            failLoad(path);
    }
    // emplace() does nothing for a name already present: the new sheet is freed and pointers
    // handed out earlier stay valid.
    spritesheets().emplace(name, std::move(sheet));
}

void ResourceManager::loadTexture(const std::string& name, const std::string& path) {
    auto texture = std::make_unique<sf::Texture>();
    sf::Image decoded;
    if (Vesk::PictureCache::take(path, decoded)) {
        if (!texture->loadFromImage(decoded))
            failLoad(path);
    } else {
        Vesk::File file(path, 0, true);
        // An empty rectangle asks SFML for the whole picture.
        if (!file || !texture->loadFromStream(file, sf::IntRect()))
            failLoad(path);
    }
    textures().emplace(name, std::move(texture));
}

void ResourceManager::loadMusic(const std::string& name, const std::string& path) {
    auto entry = std::make_unique<StreamedMusic>();
    // On the heap, so the address the music streams from does not change when the entry moves into
    // the store.
    entry->file = std::make_unique<Vesk::File>(path, 0, true);
    if (!*entry->file || !entry->music.openFromStream(*entry->file))
        failLoad(path);
    musics().emplace(name, std::move(entry));
}

Vesk::Spritesheet* ResourceManager::getSpritesheet(const std::string& name) {
    return find(spritesheets(), name);
}

sf::Texture* ResourceManager::getTexture(const std::string& name) {
    return find(textures(), name);
}

sf::Music* ResourceManager::getMusic(const std::string& name) {
    StreamedMusic* entry = find(musics(), name);
    // Checked first, because a member's address must not be formed from a null entry.
    return entry ? &entry->music : nullptr;
}

} // namespace LUM
