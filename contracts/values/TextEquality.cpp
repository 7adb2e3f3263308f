#include "contracts/TextEquality.hpp"

#include <string>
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

std::string nfc(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    if (U_SUCCESS(status))
        normalizer->normalizeUTF8(0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), sink,
                                  nullptr, status);
    return U_SUCCESS(status) ? out : std::string(utf8);
}
} // namespace

bool textEquals(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    // No two different ASCII texts are canonically equivalent.
    if (isAscii(a) && isAscii(b))
        return false;
    return nfc(a) == nfc(b);
}

} // namespace mavelo
