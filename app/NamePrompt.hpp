#pragma once
// The player's name from the console: one UTF-8 word. A name remembered from
// an earlier game is offered, and an empty line keeps it. A closed input (a
// game started from a desktop launcher, without a terminal) takes the
// remembered name at once, or the login name, or "Player".

#include <istream>
#include <ostream>
#include <string>

namespace LUM {

struct GivenName {
    std::string name; // UTF-8
    // True when the player gave it (typed it, or kept the offered one with
    // Return), false when it fell back for want of an answer.
    bool fromPlayer = false;
};

[[nodiscard]] GivenName askUserName(std::istream& in, std::ostream& out, const std::string& remembered);

// The login name, or "Player".
[[nodiscard]] std::string loginName();

} // namespace LUM
