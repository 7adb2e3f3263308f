#include "platform/render/detail/Clusters.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace platform::render::detail {

namespace {

// The Indic_Conjunct_Break classes of Unicode 15.1 for the scripts it names.
enum class Conjunct { none, consonant, linker, extend };

struct Range {
    UChar32 first, last;
};
// The consonants of each script whose virama joins them into conjuncts.
constexpr Range conjunctConsonants[] = {
    {0x0915, 0x0939}, {0x0958, 0x095F}, {0x0978, 0x097F},                   // Devanagari
    {0x0995, 0x09A8}, {0x09AA, 0x09B0}, {0x09B2, 0x09B2}, {0x09B6, 0x09B9}, // Bengali
    {0x09DC, 0x09DD}, {0x09DF, 0x09DF}, {0x09F0, 0x09F1},                   //
    {0x0A95, 0x0AA8}, {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, // Gujarati
    {0x0AF9, 0x0AF9},                                                       //
    {0x0B15, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33}, {0x0B35, 0x0B39}, // Oriya
    {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B5F}, {0x0B71, 0x0B71},                   //
    {0x0C15, 0x0C28}, {0x0C2A, 0x0C39}, {0x0C58, 0x0C5A},                   // Telugu
    {0x0D15, 0x0D3A},                                                       // Malayalam
};
constexpr UChar32 linkers[] = {0x094D, 0x09CD, 0x0ACD, 0x0B4D, 0x0C4D, 0x0D4D}; // their viramas

Conjunct conjunctClass(UChar32 c) {
    for (UChar32 linker : linkers)
        if (c == linker)
            return Conjunct::linker;
    for (const Range& r : conjunctConsonants)
        if (c >= r.first && c <= r.last)
            return Conjunct::consonant;
    const auto gcb =
        static_cast<UGraphemeClusterBreak>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
    return gcb == U_GCB_EXTEND || gcb == U_GCB_ZWJ ? Conjunct::extend : Conjunct::none;
}

UChar32 codePointAt(std::string_view text, size_t& at) {
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(at);
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    at = static_cast<size_t>(i);
    return c;
}

// Whether a boundary at `at` falls inside a conjunct: a consonant follows, and before it
// come a consonant and then only extending marks and viramas, one virama at least.
bool insideConjunct(std::string_view text, size_t at) {
    size_t next = at;
    if (conjunctClass(codePointAt(text, next)) != Conjunct::consonant)
        return false;
    int32_t i = static_cast<int32_t>(at);
    bool linked = false;
    while (i > 0) {
        UChar32 c = 0;
        U8_PREV(text.data(), 0, i, c);
        switch (conjunctClass(c)) {
        case Conjunct::linker:
            linked = true;
            break;
        case Conjunct::extend:
            break;
        case Conjunct::consonant:
            return linked;
        case Conjunct::none:
            return false;
        }
    }
    return false;
}

} // namespace

std::vector<size_t> clusterBoundaries(std::string_view text) {
    std::vector<size_t> boundaries;
    if (text.empty())
        return boundaries;
    // The iterator's rules are compiled once per thread.
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (characters && U_SUCCESS(status)) {
        characters->setText(utext, status);
        for (int32_t at = characters->next(); U_SUCCESS(status) && at != icu::BreakIterator::DONE;
             at = characters->next())
            if (!insideConjunct(text, static_cast<size_t>(at)) || static_cast<size_t>(at) == text.size())
                boundaries.push_back(static_cast<size_t>(at));
    }
    utext_close(utext);
    // Without ICU's rules, every code point stands alone.
    if (boundaries.empty() || boundaries.back() != text.size()) {
        boundaries.clear();
        for (size_t at = 0; at < text.size();) {
            codePointAt(text, at);
            boundaries.push_back(at);
        }
    }
    return boundaries;
}

} // namespace platform::render::detail
