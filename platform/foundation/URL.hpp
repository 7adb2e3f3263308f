#pragma once
// URLs parsed by the RFC 3986 grammar.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct URL {
    std::string absoluteString;

    // A URI reference ("programs://workout", "/a/b?c"), or nullopt for a text that is not one:
    // empty, holding spaces or other characters outside the grammar, or a bad percent escape.
    static std::optional<URL> fromString(std::string_view text);

    friend bool operator==(const URL&, const URL&) = default;
};

} // namespace platform
