#include "platform/foundation/URL.hpp"

#include <uriparser/Uri.h>

namespace platform {

std::optional<URL> URL::fromString(std::string_view text) {
    // The grammar admits the empty reference, but an empty text names nothing.
    if (text.empty())
        return std::nullopt;
    UriUriA uri;
    const char* errorPosition = nullptr;
    int result = uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition);
    if (result != URI_SUCCESS)
        return std::nullopt;
    uriFreeUriMembersA(&uri);
    return URL{std::string(text)};
}

} // namespace platform
