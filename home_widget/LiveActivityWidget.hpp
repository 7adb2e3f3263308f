#pragma once
// The configurable home-screen widget: the time of an entry and the user's favourite emoji.
#include <string>

#include "home_widget/ConfigurationAppIntent.hpp"
#include "home_widget/Provider.hpp"
#include "platform/ui/View.hpp"
#include "platform/widgets/AppIntentConfiguration.hpp"

namespace mavelo {

struct Live_ActivityEntryView {
    SimpleEntry entry;
    // Four sibling texts with the platform's default look: the time label, the entry's time of
    // day, the emoji label and the emoji as the user typed it.
    platform::View body() const;
};

struct Live_Activity {
    std::string kind = "Live_Activity";
    platform::AppIntentConfiguration<ConfigurationAppIntent, Provider> body() const;
};

} // namespace mavelo
