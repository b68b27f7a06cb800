#include "world/ChunkTables.hpp"

namespace LUM {

ChunkTables& ChunkTables::get() {
    static ChunkTables* tables = new ChunkTables;
    return *tables;
}

} // namespace LUM
