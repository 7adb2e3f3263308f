#pragma once
// Text equality of the records: canonically equivalent Unicode texts are equal.
// Equality and hashing both go through canonicalForm, so equal texts hash alike.
#include <string>
#include <string_view>

namespace mavelo {

// The form a text is compared and hashed in: ASCII as it stands (it has no other
// canonically equivalent spelling), anything else its NFC form, kept in `storage`.
// Invalid UTF-8 sequences come out as U+FFFD.
std::string_view canonicalForm(std::string_view text, std::string& storage);

// Identical texts are equal without normalising; otherwise their canonical forms are compared.
bool textEquals(std::string_view a, std::string_view b);

} // namespace mavelo
