#pragma once
// Shared by the plan-download tests: presentations built the way the host builds them, and what a tree shows.
#include <any>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plan_download/PlanDownloadLiveActivity.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/ui/RenderEnvironment.hpp"
#include "platform/ui/TreeWalk.hpp"
#include "platform/widgets/Presentation.hpp"

namespace plan_download_test {

using State = mavelo::PlanDownloadActivityAttributes::ContentState;

inline State state(int64_t percent, int64_t completed, int64_t total, bool isComplete) {
    State s;
    s.progressPercent = percent;
    s.completedCount = completed;
    s.totalCount = total;
    s.isComplete = isComplete;
    return s;
}

// One presentation, built the way the host builds it: through the erased configuration.
inline platform::Presentation present(const State& s, platform::ActivityPresentation which) {
    const auto configuration = mavelo::PlanDownloadLiveActivity().body().erased();
    return platform::activityPresentation(configuration, std::any(mavelo::PlanDownloadActivityAttributes{}),
                                          std::any(s), which);
}

// Every leaf a tree shows, in the order drawn: texts as displayed, symbol names, bar values.
inline void collectShown(const platform::View& view, const platform::RenderEnvironment& environment,
                         std::vector<std::string>& out) {
    platform::walkTree(view, [&](const platform::Unwrapped& u, int) {
        const platform::Node& node = *u.element;
        if (const auto* text = std::get_if<platform::TextNode>(&node))
            out.push_back(platform::displayedText(*text, environment));
        else if (const auto* image = std::get_if<platform::ImageNode>(&node))
            out.push_back("symbol " + image->systemName);
        else if (const auto* bar = std::get_if<platform::ProgressViewNode>(&node))
            out.push_back("bar " + platform::formatNumber(bar->value) + "/" +
                          platform::formatNumber(bar->total));
    });
}

inline std::vector<std::string> shown(const platform::Presentation& p,
                                      const platform::RenderEnvironment& environment) {
    std::vector<std::string> out;
    if (p.kind == platform::Presentation::Kind::expanded)
        for (const auto& region : p.regions)
            collectShown(region.content, environment, out);
    else
        collectShown(p.view, environment, out);
    return out;
}

// Texts shown in an environment of the test's own: the extension's strings in
// American English until a test says otherwise. The extension looks some texts up
// as it builds its views, in the current bundle and locale, as it does on the
// phone: a scope of the test's own makes those the environment's until it ends.
class LocalizedTest : public ::testing::Test {
  protected:
    // Keys shown as themselves, whatever the machine's language.
    void useKeysOnly() { useStrings(platform::StringCatalog(), "en_US"); }
    void useStrings(platform::StringCatalog strings, const char* locale) {
        environment.strings = std::make_shared<const platform::Bundle>(std::move(strings));
        environment = environment.in(platform::Locale(locale));
        scope_.reset();
        scope_.emplace(platform::CurrentValues{environment.locale, platform::TimeZone::current(),
                                               std::nullopt, environment.strings});
    }
    std::vector<std::string> shown(const platform::Presentation& p) const {
        return plan_download_test::shown(p, environment);
    }

    platform::RenderEnvironment environment = platform::RenderEnvironment{}.in(platform::Locale("en_US"));

  private:
    std::optional<platform::CurrentScope> scope_;
};

} // namespace plan_download_test
