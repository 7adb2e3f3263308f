#pragma once
// A streaming, seeded hasher (XXH3). What is fed decides the value: equal values
// must feed equal sequences. Nothing is allocated for words, bytes or ASCII text.
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

class Hasher {
  public:
    Hasher() : Hasher(0) {}
    explicit Hasher(uint64_t seed);
    ~Hasher() = default;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void combine(uint64_t word);
    void combineByte(uint8_t byte);
    // The text's bytes as they stand (a caller that compares texts by canonical
    // equivalence feeds their canonical form); a terminator keeps ("ab", "c")
    // apart from ("a", "bc").
    void combineText(std::string_view utf8);
    uint64_t finalize();

  private:
    void update(const void* data, size_t size);
    alignas(64) unsigned char state_[640]; // XXH3_state_t, kept inline to avoid allocating
};

// The hash of a value that feeds itself to a hasher through hashInto.
template <class T> uint64_t hashValue(const T& value, uint64_t seed = 0) {
    Hasher hasher(seed);
    value.hashInto(hasher);
    return hasher.finalize();
}

} // namespace platform
