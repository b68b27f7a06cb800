/*
 * Creates the shared tables on first use and snapshots the composed minimap through an image.
 */
#include "world/ChunkTables.hpp"

namespace LUM {

ChunkTables& ChunkTables::get() {
    static ChunkTables* tables = new ChunkTables;
    return *tables;
}

void ChunkTables::keepMinimap() {
    minimapPicture.loadFromImage(minimapTexture.getTexture().copyToImage());
}

} // namespace LUM
