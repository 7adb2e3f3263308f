#include "plan_download/PlanDownloadStyle.hpp"

namespace mavelo {

const platform::Color& downloadAccentColor() {
    // A function-local static is initialised exactly once, and concurrent first callers wait for it.
    static const platform::Color accent(platform::Color::RGBColorSpace::sRGB, 209.0 / 255.0, 254.0 / 255.0,
                                        23.0 / 255.0, 1);
    return accent;
}

platform::Color tintColor(PlanDownloadDisplayValues::Tint tint) {
    switch (tint) {
    case PlanDownloadDisplayValues::Tint::white:
        return platform::Color::white();
    case PlanDownloadDisplayValues::Tint::downloadAccent:
        return downloadAccentColor();
    }
    return platform::Color::white();
}

platform::LocalizedStringKey localizedStringKey(const PlanDownloadDisplayValues::LocalizableText& text) {
    return platform::LocalizedStringKey(text.pattern, text.arguments);
}

std::string localizedDownloadTitle(bool isComplete) {
    return PlanDownloadDisplayValues::downloadTitle(
        isComplete, [](std::string_view key) { return platform::localizedString(key); });
}

} // namespace mavelo
