/*
 * Picks a player name from console input, with the remembered name and then the login name to fall
 * back on. askUserName() repeats its prompt until it has a name or the input ends.
 */
#include "app/NamePrompt.hpp"

#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace LUM {

std::string loginName() {
    // A USER that is set but empty counts as unset.
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    return "Player";
}

GivenName askUserName(std::istream& in, std::ostream& out, const std::string& remembered) {
    if (!remembered.empty())
        out << "Last time you played as " << remembered << "; press Return to keep that name.\n";
    for (;;) {
        out << "Please enter your preferred username: " << std::flush;
        std::string line;
        // At end of input asking again would loop forever, so a fallback is returned, marked false
        // as not confirmed by the player.
        if (!std::getline(in, line)) {
            const std::string name = remembered.empty() ? loginName() : remembered;
            out << name << '\n';
            return {name, false};
        }
        std::istringstream words(line);
        std::string word;
        // Only the first word counts: "Ann Lee" gives "Ann", and a line of blanks counts as empty.
        if (words >> word)
            return {word, true};
        if (!remembered.empty())
            return {remembered, true};
        // An empty line with nothing to keep: ask again.
    }
}

} // namespace LUM
