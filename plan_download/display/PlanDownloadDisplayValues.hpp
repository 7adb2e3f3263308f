#pragma once
// What every plan-download presentation shows, derived from the content state alone.
//
// Nothing here knows the view vocabulary: a tint is a plain choice that the views turn into a
// colour, a localizable text is its key pattern with the integers to fill in, and the one lookup
// (downloadTitle) is handed in by the caller. So all of it builds and runs without the platform.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavelo {

struct PlanDownloadDisplayValues {
    enum class Tint { white, downloadAccent };

    // A text that is looked up and then filled: "%lld" takes the next argument, "%%" is a
    // literal percent sign. The pattern is the key.
    struct LocalizableText {
        std::string pattern;
        std::vector<int64_t> arguments;
        friend bool operator==(const LocalizableText&, const LocalizableText&) = default;
    };

    // The translation of a key, else the key itself.
    using Lookup = std::function<std::string(std::string_view key)>;

    static constexpr std::string_view downloadingKey = "Downloading";
    static constexpr std::string_view completeKey = "Download complete";
    static constexpr std::string_view ellipsis = "\u2026";
    static constexpr std::string_view percentPattern = "%lld%%";
    static constexpr std::string_view countPattern = "%lld / %lld";
    // Every progress bar runs out of this total.
    static constexpr double progressTotal = 100.0;

    static std::string_view statusSymbol(bool isComplete);
    static Tint statusTint(bool isComplete);
    // Already localized, to be shown verbatim. The ellipsis goes after the lookup, never into the key.
    static std::string downloadTitle(bool isComplete, const Lookup& lookup);
    static LocalizableText percentText(int64_t progressPercent);
    // Unclamped: values outside 0...100 reach the bar as they are.
    static double progressValue(int64_t progressPercent);
    // None unless there is a total of at least one item.
    static std::optional<LocalizableText> countText(int64_t completedCount, int64_t totalCount);
};

} // namespace mavelo
