#pragma once
// Inside the renderer only: where a text may be cut short without breaking a character.
#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::render::detail {

// The byte offsets in UTF-8 `text` at which one user-perceived character ends and the next
// begins, ascending, the end of the text included: ICU's extended grapheme clusters, with
// Unicode 15.1's rule that keeps an Indic conjunct whole (consonant, virama, consonant in
// Devanagari, Bengali, Gujarati, Oriya, Telugu and Malayalam), which ICU 72 predates.
std::vector<size_t> clusterBoundaries(std::string_view text);

} // namespace platform::render::detail
