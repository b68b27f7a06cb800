// Connection strings fit for a log line. An operator may write a password into
// the address of the bus or the database; it must never reach a log, a
// terminal or an error message.
#pragma once

#include <string>
#include <string_view>

namespace LUM::Server {

// Returns `location` with every password in it replaced by "***": the one in
// a URI's user information (`scheme://user:secret@host`), a `password=`
// parameter of a URI's query, and a `password = value` of a key-value
// connection string (quoted or not). Everything else is kept as written.
[[nodiscard]] std::string withoutPassword(std::string_view location);

} // namespace LUM::Server
