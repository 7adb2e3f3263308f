#pragma once
// Where the plan download's display values meet the view vocabulary: the accent colour, the
// colour of each tint, the key of each localizable text and the title in the user's language.
#include <string>

#include "plan_download/display/PlanDownloadDisplayValues.hpp"
#include "platform/foundation/Localization.hpp"
#include "platform/ui/Style.hpp"

namespace mavelo {

// Tints every progress bar and the status symbol of a finished download. Made once, on first
// use, even when several presentations are built at the same moment.
const platform::Color& downloadAccentColor();

platform::Color tintColor(PlanDownloadDisplayValues::Tint tint);

platform::LocalizedStringKey localizedStringKey(const PlanDownloadDisplayValues::LocalizableText& text);

// The title from the extension's own strings in the current locale.
std::string localizedDownloadTitle(bool isComplete);

} // namespace mavelo
