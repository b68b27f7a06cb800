// The server's rules for text that players send: which names are allowed and
// when two of them are the same, how long a chat line may be, and how text is
// made safe to print on the operator's console. All text is UTF-8 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace LUM::Server::TextRules {

// 1 to 24 characters of valid UTF-8, none of them a control character.
[[nodiscard]] bool isValidName(std::string_view name);

// A key under which names that differ only in letter case are equal.
[[nodiscard]] std::string nameKey(std::string_view name);

// The longest prefix of at most `maxBytes` bytes that does not split a character.
[[nodiscard]] std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes);

// A chat line as it may be relayed to other players' screens and consoles:
// C0 and C1 control characters, DEL and broken UTF-8 removed, so that no
// escape sequence can clear or retitle another player's terminal. A tab or a
// line break becomes a space, since a chat line is one line and words should
// not run together. Whole characters are kept untouched.
[[nodiscard]] std::string chatLine(std::string_view text);

// The text with control characters and broken UTF-8 shown as escapes, so that
// a peer cannot move the cursor or recolour the operator's terminal.
[[nodiscard]] std::string printable(std::string_view text);

} // namespace LUM::Server::TextRules
