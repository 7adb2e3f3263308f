#pragma once
// Localized texts: lookups in a bundle's String Catalog and our own "%lld" interpolation.
//
// A translation is data, never a format string: it is never handed to printf, so a translation
// holding "%n", "%s" or more specifiers than arguments shows those characters and nothing worse.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Locale.hpp"

namespace platform {

// A text key as a view receives it. A plain key ("Skip rest") is shown as its translation as is.
// An interpolated key is a pattern: "%lld" for each integer, "%%" for a literal percent sign, so
// {42, "%"} is the key "%lld%%" with the argument 42.
struct LocalizedStringKey {
    std::string key;
    std::vector<int64_t> arguments;
    bool isPattern = false; // the translation goes through interpolate()

    LocalizedStringKey(const char* plainKey) : key(plainKey) {}
    explicit LocalizedStringKey(std::string plainKey) : key(std::move(plainKey)) {}
    LocalizedStringKey(std::string pattern, std::vector<int64_t> patternArguments)
        : key(std::move(pattern)), arguments(std::move(patternArguments)), isPattern(true) {}

    // One piece of an interpolation: literal text or an integer.
    class Segment {
      public:
        Segment(const char* literal) : value_(std::string_view(literal)) {}
        Segment(std::string_view literal) : value_(literal) {}
        template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>) Segment(I number)
            : value_(static_cast<int64_t>(number)) {}

      private:
        friend struct LocalizedStringKey;
        std::variant<std::string_view, int64_t> value_;
    };
    // LocalizedStringKey::interpolated({completed, " / ", total}) -> "%lld / %lld", {completed, total}
    static LocalizedStringKey interpolated(std::initializer_list<Segment> segments);

    friend bool operator==(const LocalizedStringKey&, const LocalizedStringKey&) = default;
};

// Fills a pattern: "%lld" takes the next argument (decimal, leading minus, no grouping), "%N$lld"
// the Nth, "%%" is a percent sign. Anything else, and a specifier without its argument, stays as
// written.
std::string interpolate(std::string_view pattern, std::span<const int64_t> arguments);
// The same, counting in `unfilled` the specifiers ("%lld", "%N$lld") left without an argument.
std::string interpolate(std::string_view pattern, std::span<const int64_t> arguments, size_t& unfilled);

// The translation of `key`, else the key itself.
std::string localizedString(std::string_view key, const Locale& locale = Locale::current(),
                            const Bundle& bundle = Bundle::main());

// What a text with this key shows: its translation (else the key), interpolated if it is a pattern.
std::string resolve(const LocalizedStringKey& key, const Locale& locale = Locale::current(),
                    const Bundle& bundle = Bundle::main());
// The same, counting in `unfilled` the specifiers of its translation left without an argument.
std::string resolve(const LocalizedStringKey& key, const Locale& locale, const Bundle& bundle,
                    size_t& unfilled);

} // namespace platform
