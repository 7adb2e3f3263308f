#pragma once
// Shared by the plan-download tests: presentations built the way the host builds them, and what a tree shows.
#include <any>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "plan_download/PlanDownloadLiveActivity.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Locale.hpp"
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
inline void collectShown(const platform::View& view, std::vector<std::string>& out) {
    platform::walkTree(view, [&](const platform::Unwrapped& u, int) {
        const platform::Node& node = *u.element;
        if (const auto* text = std::get_if<platform::TextNode>(&node))
            out.push_back(platform::displayedText(*text));
        else if (const auto* image = std::get_if<platform::ImageNode>(&node))
            out.push_back("symbol " + image->systemName);
        else if (const auto* bar = std::get_if<platform::ProgressViewNode>(&node))
            out.push_back("bar " + platform::formatNumber(bar->value) + "/" +
                          platform::formatNumber(bar->total));
    });
}

inline std::vector<std::string> shown(const platform::Presentation& p) {
    std::vector<std::string> out;
    if (p.kind == platform::Presentation::Kind::expanded)
        for (const auto& region : p.regions)
            collectShown(region.content, out);
    else
        collectShown(p.view, out);
    return out;
}

// Puts the main bundle's strings and the current locale back when the test ends.
class LocalizedTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = platform::Bundle::main().strings(); }
    void TearDown() override {
        platform::Bundle::main().setStrings(saved_);
        platform::Locale::setCurrentOverride(std::nullopt);
    }
    // Keys shown as themselves, whatever the machine's language.
    void useKeysOnly() {
        platform::Bundle::main().setStrings(platform::StringCatalog());
        platform::Locale::setCurrentOverride("en_US");
    }

  private:
    platform::StringCatalog saved_;
};

} // namespace plan_download_test
