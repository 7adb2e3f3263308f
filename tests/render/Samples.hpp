#pragma once
// The bundle's built-in samples, as the render tests take them.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "extension/LiveActivityBundle.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/widgets/Presentation.hpp"

namespace samples {

using namespace platform;

inline const AnyWidget& widgetNamed(const TupleWidget& bundle, const std::string& typeName) {
    for (const AnyWidget& w : bundle.widgets())
        if (w.typeName == typeName)
            return w;
    throw std::runtime_error("no widget " + typeName);
}

// The presentations of one built-in sample of an activity widget.
inline std::vector<Presentation> samplePresentations(const std::string& typeName,
                                                     const std::string& sampleName) {
    const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    const AnyWidget& widget = widgetNamed(bundle, typeName);
    const auto configuration = std::get<AnyActivityConfiguration>(widget.body());
    for (const ActivityPreview& sample : widget.previews) {
        if (sample.name != sampleName)
            continue;
        auto attributes = configuration.decodeAttributes(sample.attributesJson);
        auto state = configuration.decodeState(sample.stateJson);
        EXPECT_TRUE(attributes.ok() && state.ok()) << sampleName;
        std::vector<Presentation> out;
        for (ActivityPresentation which : allActivityPresentations)
            out.push_back(activityPresentation(configuration, *attributes, *state, which));
        return out;
    }
    ADD_FAILURE() << typeName << " has no sample " << sampleName;
    return {};
}

// Shown in `locale`, in its direction, on Berlin time.
inline RenderEnvironment shownIn(const char* locale) {
    RenderEnvironment environment;
    environment.timeZone = *TimeZone::named("Europe/Berlin");
    return environment.in(Locale(locale));
}

} // namespace samples
