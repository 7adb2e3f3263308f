#pragma once
// Text placed into the pages the host writes (the gallery, the filmstrip).
#include <string>
#include <string_view>

#include "host/io/Vocabulary.hpp"

namespace host {

// A page's start up to its <body>: the title, and the style every page the host writes
// shares (type, colours, cards), then the page's own `style`.
std::string pageHead(std::string_view title, std::string_view style);

// Text safe inside HTML elements and quoted attributes.
std::string escapeHtml(std::string_view text);

// A name from outside (a file's, a case's) in a page or an XML file: control characters
// and bytes that are not UTF-8 shown as escapes (printable()), then escaped as above.
std::string escapeName(std::string_view text);

// A relative path as a URL path inside an attribute: every byte but letters, digits
// and "-._~/" percent-encoded, so that any file name is reached as it is on disk.
std::string urlPath(std::string_view relative);

} // namespace host
