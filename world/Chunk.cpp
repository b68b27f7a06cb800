#include "world/Chunk.hpp"

#include "engine/File.hpp"
#include "engine/PictureCache.hpp"
#include "engine/Profiling.hpp"
#include "engine/Vector3.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/BiomeColors.hpp"
#include "world/ChunkTables.hpp"
#include "world/DrawMessages.hpp"
#include "world/MapLayout.hpp"
#include "world/Physical.hpp"
#include "world/QuadTree.hpp"

#include <SFML/Graphics/Image.hpp>
#include <array>
#include <boost/any.hpp>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>

namespace LUM {

namespace {

struct SheetSpec {
    const char* file;
    unsigned columns;
    unsigned rows;
};

constexpr SheetSpec sheetSpecs[] = {
    {AssetFiles::grassSheet, 2, 2},       {AssetFiles::desertSheet, 1, 1},
    {AssetFiles::beachSheet, 1, 2},       {AssetFiles::waterSheet, 4, 5},
    {AssetFiles::grassWaterSheet, 3, 4},  {AssetFiles::grassShallowWaterSheet, 3, 4},
    {AssetFiles::grassDesertSheet, 3, 4}, {AssetFiles::grassBeachSheet, 3, 4},
    {AssetFiles::shoreSheet, 12, 3},
};

// The mean colour of one frame of a sheet, or nothing when the sheet did not load.
std::optional<sf::Color> meanColour(const sf::Image& sheet, sf::IntRect frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        sheet.getSize().x < static_cast<unsigned>(frame.left + frame.width) ||
        sheet.getSize().y < static_cast<unsigned>(frame.top + frame.height)) {
        return std::nullopt;
    }
    std::uint64_t r = 0, g = 0, b = 0;
    for (int y = frame.top; y < frame.top + frame.height; ++y) {
        for (int x = frame.left; x < frame.left + frame.width; ++x) {
            const sf::Color c = sheet.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
            r += c.r;
            g += c.g;
            b += c.b;
        }
    }
    const auto n = static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height);
    return sf::Color(static_cast<sf::Uint8>(r / n), static_cast<sf::Uint8>(g / n),
                     static_cast<sf::Uint8>(b / n));
}

} // namespace

std::array<sf::Color, 7> Chunk::minimapColours() {
    ChunkTables& t = ChunkTables::get();
    std::array<sf::Color, 7> colours = biomeColors;
    const auto plain = [&t](const char* file, unsigned column, unsigned row) {
        const Vesk::Spritesheet& sheet = t.sheet(file);
        return meanColour(sheet.getTexture().copyToImage(), sheet.getRect(column, row));
    };
    // Each biome in the mean colour of the ground frame that covers most of it, so that the minimap looks
    // like the world it maps. A forest is grass in the shade of its crowns. A sheet that did not load
    // leaves its biomes in the map picture's colours.
    if (const auto grass = plain(AssetFiles::grassSheet, 1, 1)) {
        colours[Grass] = *grass;
        colours[Forest] =
            sf::Color(static_cast<sf::Uint8>(grass->r * 3 / 5), static_cast<sf::Uint8>(grass->g * 3 / 5),
                      static_cast<sf::Uint8>(grass->b * 3 / 5));
    }
    if (const auto shallow = plain(AssetFiles::waterSheet, 0, 4)) {
        colours[ShWater] = *shallow;
    }
    if (const auto deep = plain(AssetFiles::waterSheet, 0, 3)) {
        colours[DeWater] = *deep;
    }
    if (const auto desert = plain(AssetFiles::desertSheet, 0, 0)) {
        colours[Desert] = *desert;
    }
    if (const auto beach = plain(AssetFiles::beachSheet, 0, 1)) {
        colours[Beach] = *beach;
    }
    return colours;
}

float Chunk::shoreTimer = 0.0f;
bool Chunk::shoreForward = true;

Chunk::Chunk() : Drovel::Component(registeredName) {
    ChunkTables& t = ChunkTables::get();
    if (t.filled) {
        return;
    }
    t.filled = true;
    // A missing sheet or mask is not fatal: SFML reports it on stderr and the affected tiles stay blank.
    for (const auto& sheet : sheetSpecs) {
        t.sheets[sheet.file].loadFromFile(sheet.file, sheet.columns, sheet.rows);
    }
    if (sf::Image decoded; Vesk::PictureCache::take(AssetFiles::minimapMask, decoded)) {
        t.maskTexture.loadFromImage(decoded);
    } else if (Vesk::File mask(AssetFiles::minimapMask, 0, true); !!mask) {
        t.maskTexture.loadFromStream(mask);
    }
    if (t.minimapTexture.create(minimapSize, minimapSize)) {
        // The minimap is composed by adding onto what the texture holds, so it must start out empty rather
        // than with whatever the graphics memory held.
        t.minimapTexture.clear(sf::Color::Transparent);
        t.minimapTexture.display();
        t.keepMinimap();
    }
}

Chunk::~Chunk() = default;

void Chunk::onAttached() {
    requestMessage("LUM.Game.Update", [](Drovel::Message& m) {
        shoreTimer += boost::any_cast<float>(m.payload);
        if (QuadTree* tree = ChunkTables::get().worldTree) {
            tree->update();
        }
    });
    requestMessage(GameMessages::draw.name, [this](Drovel::Message& m) { draw(m); });
    requestMessage(GameMessages::drawUi.name, [this](Drovel::Message& m) { drawMap(m); });
    // Lower priorities are served first: the minimap goes under the HUD, the ground under every actor.
    changeRequestPriority(getMessageId(GameMessages::drawUi.name), -1);
    changeRequestPriority(getMessageId(GameMessages::draw.name), -230400);

    requestComponent("LUM.Game.Man", [this](Drovel::Message& m) {
        if (m.sender == nullptr || m.sender->name != "LUM.Game.Man") {
            return;
        }
        // The first Man reported is the local player (start-up creates it right after the world). One that
        // goes away is forgotten, so that the minimap never reads a deleted component.
        if (m.type == Drovel::MessageType::ComponentAdded && player == nullptr) {
            player = m.sender;
        } else if (m.type == Drovel::MessageType::ComponentRemoved && m.sender == player) {
            player = nullptr;
        }
    });

    requestMessage("AddToQuadTree", [this](Drovel::Message& m) {
        QuadTree* tree = ChunkTables::get().worldTree;
        if (m.sender == nullptr || m.sender->owner == 0 || tree == nullptr) {
            return;
        }
        sendMessageToEntity(m.sender->owner, "SetTree", boost::any(tree));
    });
}

QuadTree* Chunk::getWorldTree() {
    return ChunkTables::get().worldTree;
}

std::string Chunk::getBiomeName(unsigned id) {
    return std::string(biomeName(id));
}

sf::Color Chunk::getBiomeColor(unsigned id) {
    return biomeColor(id);
}

unsigned Chunk::biomeFromColor(const sf::Color& c) {
    return LUM::biomeFromColor(c);
}

unsigned Chunk::getBiome(unsigned x, unsigned y) const {
    return isOutside(x, y) ? None : biomes[x + y * width];
}

bool Chunk::isOutside(unsigned x, unsigned y) const {
    return x >= width || y >= height;
}

void Chunk::plant(const std::string& templateName, unsigned x, unsigned y, int dx, int dy) {
    if (entitySystem == nullptr) {
        throw std::runtime_error("Chunk::load - the chunk must come from the entity system to plant \"" +
                                 templateName + "\"");
    }
    const Drovel::EntityId entity = entitySystem->instantiateTemplate(templateName);
    if (entity == 0) {
        return;
    }
    const Vesk::Math::Vector3 foot(static_cast<float>(x) * TileSize + static_cast<float>(dx),
                                   static_cast<float>(y) * TileSize + static_cast<float>(dy), 0.0f);
    sendMessageToEntity(entity, "SetPosition", boost::any(foot));
}

// The ground sheets of the plain tiles, looked up once per load rather than once per tile.
struct Chunk::GroundSheets {
    const Vesk::Spritesheet& grass;
    const Vesk::Spritesheet& water;
    const Vesk::Spritesheet& desert;
    const Vesk::Spritesheet& beach;
    // The grass sheet's frame size places every tile sprite.
    sf::Vector2f frameSize;
};

bool Chunk::load(const std::string& path) {
    readMap(path);
    layGround();
    dressBorders();
    return true;
}

void Chunk::readMap(const std::string& path) {
    static const Vesk::Profiling::Id loadingId = Vesk::Profiling::getId("Loading the files");
    const Vesk::Profiling::Block block(loadingId);
    ChunkTables& t = ChunkTables::get();
    if (!Vesk::PictureCache::take(path, mapImage)) {
        Vesk::File file(path, 0, true);
        if (!file || !mapImage.loadFromStream(file)) {
            throw std::runtime_error("Couldn't load main chunk: " + path);
        }
    }
    // The minimap's picture: the map with every biome in its ground's colour.
    const std::array<sf::Color, 7> colours = minimapColours();
    sf::Image minimapMap = mapImage;
    for (unsigned y = 0; y < mapImage.getSize().y; ++y) {
        for (unsigned x = 0; x < mapImage.getSize().x; ++x) {
            const unsigned id = biomeFromColor(mapImage.getPixel(x, y));
            if (id != None) {
                minimapMap.setPixel(x, y, colours[id]);
            }
        }
    }
    t.mapTexture.loadFromImage(minimapMap);
    width = mapImage.getSize().x;
    height = mapImage.getSize().y;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    biomes.assign(count, None);
    shoreSprites.clear();
    ++groundVersion;
    // Sized once here and never again until the next load: shoreSprites points into it.
    tiles.assign(count, GroundTile());

    // Before anything is planted, so that every planted body finds the tree when it asks for it.
    t.trees.push_back(std::make_unique<QuadTree>(
        sf::FloatRect(0, 0, static_cast<float>(width) * TileSize, static_cast<float>(height) * TileSize), 8));
    t.worldTree = t.trees.back().get();
}

// Turns the map's layout into tile sprites and planted entities, as the layout names them.
struct Chunk::Layer final : MapLayout::Visitor {
    Chunk& chunk;
    const GroundSheets& sheets;

    Layer(Chunk& owner, const GroundSheets& groundSheets) : chunk(owner), sheets(groundSheets) {}

    void tile(unsigned x, unsigned y, unsigned biome, MapLayout::Frame frame) override {
        const Vesk::Spritesheet* sheet = nullptr;
        switch (biome) {
        case Forest:
        case Grass:
            sheet = &sheets.grass;
            break;
        case ShWater:
        case DeWater:
            sheet = &sheets.water;
            break;
        case Desert:
            sheet = &sheets.desert;
            break;
        case Beach:
            sheet = &sheets.beach;
            break;
        default:
            return;
        }
        const std::size_t index = x + static_cast<std::size_t>(y) * chunk.width;
        chunk.biomes[index] = biome;
        chunk.tiles[index] = GroundTile{&sheet->getTexture(), sheet->getRect(frame.column, frame.row)};
    }

    void plant(const MapLayout::Planting& planting) override {
        chunk.plant(planting.kind == MapLayout::Planting::Kind::Tree ? "LUM.Tree" : "LUM.Cactus", planting.x,
                    planting.y, planting.dx, planting.dy);
    }
};

void Chunk::layGround() {
    static const Vesk::Profiling::Id biomesId = Vesk::Profiling::getId("Biome generation");
    const Vesk::Profiling::Block block(biomesId);
    ChunkTables& t = ChunkTables::get();
    const Vesk::Spritesheet& grass = t.sheet(AssetFiles::grassSheet);
    const GroundSheets sheets{grass,
                              t.sheet(AssetFiles::waterSheet),
                              t.sheet(AssetFiles::desertSheet),
                              t.sheet(AssetFiles::beachSheet),
                              {static_cast<float>(grass.getSize().x), static_cast<float>(grass.getSize().y)}};
    tileStep = sheets.frameSize;
    Layer layer(*this, sheets);
    MapLayout::layOut(
        width, height, [this](unsigned x, unsigned y) { return biomeFromColor(mapImage.getPixel(x, y)); },
        layer);
}

sf::Sprite Chunk::getTile(unsigned x, unsigned y) const {
    const GroundTile& tile = tiles[x + static_cast<std::size_t>(y) * width];
    sf::Sprite sprite;
    if (tile.texture == nullptr) {
        return sprite;
    }
    sprite.setTexture(*tile.texture);
    sprite.setTextureRect(tile.rect);
    // Neighbouring tiles overlap by a hair so that no seam shows between them.
    sprite.setScale(1.01f, 1.01f);
    sprite.setPosition(tileStep.x * static_cast<float>(x), tileStep.y * static_cast<float>(y));
    return sprite;
}

void Chunk::dressBorders() {
    // Later passes overwrite what earlier ones dressed, so the order decides mixed borders.
    for (const BorderPass& pass : borderPasses) {
        if (pass.shore) {
            generateShoreBorder(pass.a, pass.b, pass.sheet);
        } else {
            generateBorder(pass.a, pass.b, pass.sheet, pass.columnOffset);
        }
    }
}

void Chunk::dressBorder(unsigned a, unsigned b, const std::function<void(GroundTile&, int)>& dress) {
    const Vesk::Profiling::Block block("Border generation: " + getBiomeName(a) + "->" + getBiomeName(b));
    for (unsigned x = 0; x < width; ++x) {
        for (unsigned y = 0; y < height; ++y) {
            if (getBiome(x, y) != a) {
                continue;
            }
            // x - 1 and y - 1 wrap past every map size at the edges, so they read as outside.
            const int rule = matchBorderRule(borderNeighbours([&](int dx, int dy) {
                return getBiome(x + static_cast<unsigned>(dx), y + static_cast<unsigned>(dy)) == b;
            }));
            if (rule >= 0) {
                dress(tiles[x + static_cast<std::size_t>(y) * width], rule);
            }
        }
    }
}

void Chunk::generateBorder(unsigned a, unsigned b, const std::string& sheetName, unsigned column) {
    const Vesk::Spritesheet& sheet = ChunkTables::get().sheet(sheetName);
    dressBorder(a, b, [&](GroundTile& sprite, int rule) {
        const BorderRule& r = borderRules[static_cast<std::size_t>(rule)];
        sprite.setTexture(sheet.getTexture());
        sprite.setTextureRect(sheet.getRect(column + r.column, r.row));
    });
}

void Chunk::generateShoreBorder(unsigned a, unsigned b, const std::string& sheetName) {
    const Vesk::Spritesheet& sheet = ChunkTables::get().sheet(sheetName);
    dressBorder(a, b, [&](GroundTile& sprite, int rule) {
        sprite.setTexture(sheet.getTexture());
        sprite.setTextureRect(sheet.getRect(borderRules[static_cast<std::size_t>(rule)].shoreColumn, 0));
        shoreSprites.push_back(&sprite);
    });
}

Physical* Chunk::findPlayerPhysical() const {
    if (player == nullptr || entitySystem == nullptr || !entitySystem->isValid(player->owner)) {
        return nullptr;
    }
    for (Drovel::Component* c : entitySystem->getEntityComponents(player->owner, Physical::registeredName)) {
        if (auto* physical = dynamic_cast<Physical*>(c)) {
            return physical;
        }
    }
    return nullptr;
}

} // namespace LUM
