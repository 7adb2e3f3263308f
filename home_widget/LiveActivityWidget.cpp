#include "home_widget/LiveActivityWidget.hpp"

namespace mavelo {

using namespace platform;

View Live_ActivityEntryView::body() const {
    return TupleView({
        Text(LocalizedStringKey("Time:")),
        Text(entry.date, Text::DateStyle::time),
        Text(LocalizedStringKey("Favorite Emoji:")),
        Text(entry.configuration.favoriteEmoji.wrappedValue()),
    });
}

AppIntentConfiguration<ConfigurationAppIntent, Provider> Live_Activity::body() const {
    return AppIntentConfiguration<ConfigurationAppIntent, Provider>(
        kind, Provider(), [](const SimpleEntry& entry) {
            return View(Live_ActivityEntryView{entry})
                .containerBackground(FillShapeStyle{HierarchicalShapeStyle::tertiary},
                                     ContainerBackgroundPlacement::widget);
        });
}

} // namespace mavelo
