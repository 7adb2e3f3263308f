#include "home_widget/ConfigurationAppIntent.hpp"

namespace mavelo {

// The default is data, not a label: it is shown as written and never translated.
ConfigurationAppIntent::ConfigurationAppIntent()
    : favoriteEmoji(platform::LocalizedStringResource("Favorite Emoji"), std::nullopt,
                    std::string("\U0001F603"), std::nullopt, std::nullopt,
                    platform::InputConnectionBehavior::default_) {}

std::vector<platform::NamedIntentParameter> ConfigurationAppIntent::parameters() const {
    return {{"favoriteEmoji", favoriteEmoji}};
}

} // namespace mavelo
