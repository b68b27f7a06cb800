// Where the players stand, in square cells over the map, so that finding the
// players near a point looks at a few cells instead of at everyone. Any thread
// may look while others move: each cell has its own lock, and a member that
// changes cells leaves one and enters the other under both locks, so a search
// never misses a member in passing. Positions outside the map count in the
// edge cells; callers check the exact distance of what they are shown.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <vector>

namespace LUM::Server {

template <typename Member> class InterestGrid final {
public:
    // `extent` is the map's width and height in world units.
    InterestGrid(float extent, float cellSize)
        : cellSize(cellSize), columns(std::max<int>(1, static_cast<int>(std::ceil(extent / cellSize)))),
          cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(columns)) {}

    // Returns the cell the member was put in; the caller keeps it for move and remove.
    int insert(Member* member, float x, float y) {
        const int cell = cellAt(x, y);
        std::lock_guard lock(cells[cell].lock);
        cells[cell].members.push_back(member);
        return cell;
    }

    // Returns the member's cell after the move.
    int move(Member* member, int from, float x, float y) {
        const int to = cellAt(x, y);
        if (to == from)
            return from;
        std::scoped_lock lock(cells[from].lock, cells[to].lock);
        erase(cells[from].members, member);
        cells[to].members.push_back(member);
        return to;
    }

    void remove(Member* member, int cell) {
        std::lock_guard lock(cells[cell].lock);
        erase(cells[cell].members, member);
    }

    // Calls visit(member) for every member of the cells that the rectangle
    // centred on (x, y) touches, each cell under its lock.
    template <typename Visit>
    void forEachAround(float x, float y, float halfWidth, float halfHeight, Visit&& visit) {
        const int left = column(x - halfWidth), right = column(x + halfWidth);
        const int top = column(y - halfHeight), bottom = column(y + halfHeight);
        for (int row = top; row <= bottom; ++row)
            for (int col = left; col <= right; ++col) {
                Cell& cell = cells[static_cast<std::size_t>(row * columns + col)];
                std::lock_guard lock(cell.lock);
                for (Member* member : cell.members)
                    visit(member);
            }
    }

private:
    struct Cell {
        std::mutex lock;
        std::vector<Member*> members;
    };

    [[nodiscard]] int column(float v) const {
        // Compared as floats first: a far-off position must not overflow the int.
        const float index = std::floor(v / cellSize);
        if (!(index > 0))
            return 0;
        if (index >= static_cast<float>(columns - 1))
            return columns - 1;
        return static_cast<int>(index);
    }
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
    std::vector<Cell> cells;
};

} // namespace LUM::Server
