// Where the players stand, in square cells over the map, so that finding the
// players near a point looks at a few cells instead of at everyone. Any thread
// may look while others move. A look copies the members out under the shared
// side of one lock and calls nothing meanwhile; a member that changes cells
// does so alone, so a look sees every member exactly once. Moves within a cell,
// by far the most, take no lock. Positions outside the map count in the edge
// cells; callers check the exact distance of what they are given.
#pragma once

#include "server/FairSharedMutex.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace LUM::Server {

template <typename Member> class InterestGrid final {
public:
    // `extent` is the map's width and height in world units.
    InterestGrid(float extent, float cellSize)
        : cellSize(cellSize), columns(std::max<int>(1, static_cast<int>(std::ceil(extent / cellSize)))),
          cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(columns)) {}

    // Returns the cell the member was put in; its owner keeps it for move and
    // remove, and calls those for one member from one thread at a time.
    int insert(Member* member, float x, float y) {
        const int cell = cellAt(x, y);
        std::lock_guard exclusive(lock);
        cells[static_cast<std::size_t>(cell)].push_back(member);
        return cell;
    }

    // Returns the member's cell after the move.
    int move(Member* member, int from, float x, float y) {
        const int to = cellAt(x, y);
        if (to == from)
            return from;
        std::lock_guard exclusive(lock);
        erase(cells[static_cast<std::size_t>(from)], member);
        cells[static_cast<std::size_t>(to)].push_back(member);
        return to;
    }

    void remove(Member* member, int cell) {
        std::lock_guard exclusive(lock);
        erase(cells[static_cast<std::size_t>(cell)], member);
    }

    // Replaces `out` with the members of the cells that the rectangle centred
    // on (x, y) touches. Those of cells that lie wholly within the smaller
    // rectangle of `innerHalfWidth` by `innerHalfHeight` come first, and their
    // count is returned: they are within it without looking at where they stand.
    std::size_t collectAround(float x, float y, float halfWidth, float halfHeight, float innerHalfWidth,
                              float innerHalfHeight, std::vector<Member*>& out) const {
        out.clear();
        const int left = column(x - halfWidth), right = column(x + halfWidth);
        const int top = column(y - halfHeight), bottom = column(y + halfHeight);
        const auto inner = [&](int col, int row) {
            // Edge cells also hold whatever lies beyond the map, so they never count as inner.
            if (col == 0 || row == 0 || col == columns - 1 || row == columns - 1)
                return false;
            const float cellLeft = static_cast<float>(col) * cellSize;
            const float cellTop = static_cast<float>(row) * cellSize;
            return cellLeft >= x - innerHalfWidth && cellLeft + cellSize <= x + innerHalfWidth &&
                   cellTop >= y - innerHalfHeight && cellTop + cellSize <= y + innerHalfHeight;
        };
        std::size_t inside = 0;
        std::shared_lock shared(lock);
        for (const bool wanted : {true, false}) {
            for (int row = top; row <= bottom; ++row)
                for (int col = left; col <= right; ++col)
                    if (inner(col, row) == wanted) {
                        const auto& cell = cells[static_cast<std::size_t>(row * columns + col)];
                        out.insert(out.end(), cell.begin(), cell.end());
                    }
            if (wanted)
                inside = out.size();
        }
        return inside;
    }

    // The column (or row) of the cell that holds `v`; positions beyond the map count in the edge cells.
    [[nodiscard]] int column(float v) const {
        // Compared as floats first: a far-off position must not overflow the int.
        const float index = std::floor(v / cellSize);
        if (!(index > 0))
            return 0;
        if (index >= static_cast<float>(columns - 1))
            return columns - 1;
        return static_cast<int>(index);
    }
    [[nodiscard]] int getColumns() const { return columns; }

private:
    [[nodiscard]] int cellAt(float x, float y) const { return column(y) * columns + column(x); }

    static void erase(std::vector<Member*>& members, Member* member) {
        const auto found = std::find(members.begin(), members.end(), member);
        if (found != members.end()) {
            *found = members.back();
            members.pop_back();
        }
    }

    float cellSize;
    int columns;
    mutable FairSharedMutex lock;
    std::vector<std::vector<Member*>> cells;
};

} // namespace LUM::Server
