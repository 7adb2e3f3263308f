#pragma once
// Text equality of the records: canonically equivalent Unicode texts are equal.
#include <string_view>

namespace mavelo {

// Identical texts are equal without normalising; otherwise their NFC forms are compared.
bool textEquals(std::string_view a, std::string_view b);

} // namespace mavelo
