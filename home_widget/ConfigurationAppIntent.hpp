#pragma once
// What the user edits on the home-screen widget: one text, a favourite emoji.
#include <string>
#include <vector>

#include "platform/widgets/Intent.hpp"

namespace mavelo {

struct ConfigurationAppIntent : platform::WidgetConfigurationIntent<ConfigurationAppIntent> {
    static inline const platform::LocalizedStringResource title{"Configuration"};

    // Copies of the intent share this parameter, so every entry made from one intent shows the
    // same choice.
    platform::IntentParameter<std::string> favoriteEmoji;

    // Before the platform applies a user's choice, the intent reads the default.
    ConfigurationAppIntent();

    // The parameters as the platform's edit screen lists them, by property name.
    std::vector<platform::NamedIntentParameter> parameters() const;
};

} // namespace mavelo
