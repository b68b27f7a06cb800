#include "world/Chunk.hpp"

#include "engine/File.hpp"
#include "engine/PictureCache.hpp"
#include "engine/Profiling.hpp"
#include "engine/Vector3.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/ChunkTables.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"
#include "world/QuadTree.hpp"

#include <SFML/Graphics/Image.hpp>
#include <boost/any.hpp>
#include <cstdlib>
#include <functional>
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

// The ground offset of a planted thing: a whole number from -45 to 44.
int drawOffset() {
    return (std::rand() % 900) / 10 - 45;
}

} // namespace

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
    t.mapTexture.loadFromImage(mapImage);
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

    // The rand() draws of the tiles come from the generator's unseeded sequence (start-up seeds it only
    // after the world exists), and their number and order decide every ground variant, every planting spot
    // and so the entity number of every tree. Every client must make exactly these draws in exactly this
    // order (columns outside, rows inside, and within a tile as its biome's step makes them), or a tree
    // felled on one client names a different tree on the others: do not add, drop or reorder a draw.
    for (unsigned x = 0; x < width; ++x) {
        for (unsigned y = 0; y < height; ++y) {
            layTile(sheets, x, y);
        }
    }
}

void Chunk::layTile(const GroundSheets& sheets, unsigned x, unsigned y) {
    const unsigned id = biomeFromColor(mapImage.getPixel(x, y));
    if (id == None) {
        return;
    }
    const std::size_t index = x + static_cast<std::size_t>(y) * width;
    biomes[index] = id;
    sf::Sprite sprite;
    switch (id) {
    case Forest:
    case Grass:
        layGrass(sprite, sheets.grass, id == Forest, x, y);
        break;
    case ShWater:
    case DeWater:
        layWater(sprite, sheets.water, id == DeWater);
        break;
    case Desert:
        layDesert(sprite, sheets.desert, x, y);
        break;
    case Beach:
        layBeach(sprite, sheets.beach);
        break;
    default:
        break;
    }
    tiles[index] = GroundTile{sprite.getTexture(), sprite.getTextureRect()};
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

void Chunk::layGrass(sf::Sprite& sprite, const Vesk::Spritesheet& grass, bool forest, unsigned x,
                     unsigned y) {
    static const Vesk::Profiling::Id grassId = Vesk::Profiling::getId("Grass");
    const Vesk::Profiling::Block block(grassId);
    sprite.setTexture(grass.getTexture());
    sf::IntRect frame = grass.getRect(1, 1);
    if (std::rand() % 100 >= 90) {
        const int r1 = std::rand() % 2;
        const int r2 = std::rand() % 2;
        frame = grass.getRect(static_cast<unsigned>(r2), static_cast<unsigned>(r1));
    }
    sprite.setTextureRect(frame);
    const int dx = drawOffset();
    const int dy = drawOffset();
    if (forest) {
        if (std::rand() % 100 >= 85) {
            plant("LUM.Tree", x, y, dx, dy);
        }
    } else if (std::rand() % 500 == 499) {
        plant("LUM.Tree", x, y, dx, dy);
    }
}

void Chunk::layWater(sf::Sprite& sprite, const Vesk::Spritesheet& water, bool deep) {
    static const Vesk::Profiling::Id oceanId = Vesk::Profiling::getId("Ocean");
    const Vesk::Profiling::Block block(oceanId);
    sprite.setTexture(water.getTexture());
    sprite.setTextureRect(water.getRect(0, deep ? 3 : 4));
}

void Chunk::layDesert(sf::Sprite& sprite, const Vesk::Spritesheet& desert, unsigned x, unsigned y) {
    static const Vesk::Profiling::Id desertId = Vesk::Profiling::getId("Desert");
    const Vesk::Profiling::Block block(desertId);
    const int dx = drawOffset();
    const int dy = drawOffset();
    if (std::rand() % 500 == 499) {
        plant("LUM.Cactus", x, y, dx, dy);
    }
    sprite.setTexture(desert.getTexture());
    sprite.setTextureRect(desert.getRect(0, 0));
}

void Chunk::layBeach(sf::Sprite& sprite, const Vesk::Spritesheet& beach) {
    static const Vesk::Profiling::Id beachId = Vesk::Profiling::getId("Beach");
    const Vesk::Profiling::Block block(beachId);
    sprite.setTexture(beach.getTexture());
    sf::IntRect frame = beach.getRect(0, 1);
    if (std::rand() % 100 >= 90) {
        frame = beach.getRect(0, static_cast<unsigned>(std::rand() % 2));
    }
    sprite.setTextureRect(frame);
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
