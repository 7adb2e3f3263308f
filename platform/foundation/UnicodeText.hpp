#pragma once
// Unicode canonical equivalence of UTF-8 texts.
#include <string>
#include <string_view>

namespace platform {

bool isAscii(std::string_view text);

// The NFC form; invalid UTF-8 sequences come out as U+FFFD.
std::string nfcNormalized(std::string_view utf8);

// Canonically equivalent texts are equal: identical bytes without normalising,
// ASCII against ASCII byte for byte, anything else by its NFC form.
bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace platform
