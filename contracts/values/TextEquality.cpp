#include "contracts/TextEquality.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

namespace mavelo {

namespace {
bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}
} // namespace

std::string_view canonicalForm(std::string_view text, std::string& storage) {
    if (isAscii(text))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    storage.clear();
    icu::StringByteSink<std::string> sink(&storage);
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                       status);
    return U_SUCCESS(status) ? std::string_view(storage) : text;
}

bool textEquals(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    // No two different ASCII texts are canonically equivalent.
    if (isAscii(a) && isAscii(b))
        return false;
    std::string storageA, storageB;
    return canonicalForm(a, storageA) == canonicalForm(b, storageB);
}

} // namespace mavelo
