#pragma once
// Text bound for a terminal: whatever a user or a record put in it, it cannot move
// the cursor, change colours or set the window title.
#include <string>
#include <string_view>

#include "host/io/Vocabulary.hpp"

namespace host {

// Control characters (C0, DEL and C1) as \n, \t, \e or \xNN, a backslash as \\, and
// every byte that is not part of valid UTF-8 as \xNN; everything else unchanged.
std::string printable(std::string_view text);

} // namespace host
