#include "platform/foundation/Localization.hpp"

#include <charconv>

namespace platform {

LocalizedStringKey LocalizedStringKey::interpolated(std::initializer_list<Segment> segments) {
    std::string pattern;
    std::vector<int64_t> arguments;
    for (const auto& segment : segments) {
        if (auto* literal = std::get_if<std::string_view>(&segment.value_)) {
            for (char c : *literal) {
                if (c == '%')
                    pattern += '%'; // a literal percent sign is written twice in a pattern
                pattern += c;
            }
        } else {
            pattern += "%lld";
            arguments.push_back(std::get<int64_t>(segment.value_));
        }
    }
    return LocalizedStringKey(std::move(pattern), std::move(arguments));
}

std::string interpolate(std::string_view pattern, std::span<const int64_t> arguments) {
    size_t unfilled = 0;
    return interpolate(pattern, arguments, unfilled);
}

std::string interpolate(std::string_view pattern, std::span<const int64_t> arguments, size_t& unfilled) {
    std::string out;
    out.reserve(pattern.size() + 8 * arguments.size());
    size_t nextArgument = 0;
    auto append = [&](int64_t value) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    };

    size_t i = 0;
    while (i < pattern.size()) {
        size_t percent = pattern.find('%', i);
        out.append(pattern.substr(i, percent - i));
        if (percent == std::string_view::npos)
            break;
        std::string_view rest = pattern.substr(percent + 1);
        if (rest.starts_with('%')) {
            out += '%';
            i = percent + 2;
            continue;
        }
        if (rest.starts_with("lld")) {
            if (nextArgument < arguments.size()) {
                append(arguments[nextArgument++]);
                i = percent + 4;
                continue;
            }
            ++unfilled;
        } else {
            // "%N$lld": the Nth argument, counted from 1.
            size_t digits = 0;
            uint64_t position = 0;
            while (digits < rest.size() && digits < 6 && rest[digits] >= '0' && rest[digits] <= '9')
                position = position * 10 + static_cast<uint64_t>(rest[digits++] - '0');
            if (digits > 0 && rest.substr(digits).starts_with("$lld")) {
                if (position >= 1 && position <= arguments.size()) {
                    append(arguments[position - 1]);
                    i = percent + 1 + digits + 4;
                    continue;
                }
                ++unfilled;
            }
        }
        // Not something we fill: the percent sign stays, and so does whatever follows it.
        out += '%';
        i = percent + 1;
    }
    return out;
}

std::string localizedString(std::string_view key, const Locale& locale, const Bundle& bundle) {
    if (auto translation = bundle.strings().translation(key, locale))
        return *std::move(translation);
    return std::string(key);
}

std::string resolve(const LocalizedStringKey& key, const Locale& locale, const Bundle& bundle) {
    size_t unfilled = 0;
    return resolve(key, locale, bundle, unfilled);
}

std::string resolve(const LocalizedStringKey& key, const Locale& locale, const Bundle& bundle,
                    size_t& unfilled) {
    if (!key.isPattern)
        return localizedString(key.key, locale, bundle);
    // A translation with plural forms picks one by the first number, as a catalog's plural does
    // for a key with one number.
    std::optional<int64_t> count;
    if (!key.arguments.empty())
        count = key.arguments.front();
    std::string text = bundle.strings().translation(key.key, locale, count).value_or(key.key);
    return interpolate(text, key.arguments, unfilled);
}

} // namespace platform
