#include "platform/foundation/Hasher.hpp"

#include <new>
// The state type is complete only for static linking, which keeps it off the heap.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace platform {

static_assert(sizeof(XXH3_state_t) <= 640, "XXH3 state does not fit the inline buffer");
static_assert(alignof(XXH3_state_t) <= 64, "XXH3 state needs more alignment");

namespace {
XXH3_state_t* stateOf(unsigned char* storage) {
    return std::launder(reinterpret_cast<XXH3_state_t*>(storage));
}
} // namespace

Hasher::Hasher(uint64_t seed) {
    new (state_) XXH3_state_t;
    XXH3_INITSTATE(stateOf(state_));
    XXH3_64bits_reset_withSeed(stateOf(state_), seed);
}

void Hasher::update(const void* data, size_t size) {
    XXH3_64bits_update(stateOf(state_), data, size);
}

void Hasher::combine(uint64_t word) {
    update(&word, sizeof word);
}

void Hasher::combineByte(uint8_t byte) {
    update(&byte, 1);
}

void Hasher::combineText(std::string_view utf8) {
    update(utf8.data(), utf8.size());
    // 0xFF never occurs in UTF-8.
    combineByte(0xFF);
}

uint64_t Hasher::finalize() {
    return XXH3_64bits_digest(stateOf(state_));
}

} // namespace platform
