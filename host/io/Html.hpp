#pragma once
// Text placed into the pages the host writes (the gallery, the filmstrip).
#include <string>
#include <string_view>

#include "host/io/Vocabulary.hpp"

namespace host {

// Text safe inside HTML elements and quoted attributes.
std::string escapeHtml(std::string_view text);

} // namespace host
