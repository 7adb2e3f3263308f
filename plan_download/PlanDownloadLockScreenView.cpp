#include "plan_download/PlanDownloadLockScreenView.hpp"

#include "plan_download/PlanDownloadStyle.hpp"

namespace mavelo {

using namespace platform;
using Values = PlanDownloadDisplayValues;

View planDownloadLockScreenView(const ActivityViewContext<PlanDownloadActivityAttributes>& context) {
    const auto& state = context.state;
    const auto countText = Values::countText(state.completedCount, state.totalCount);
    return VStack(HorizontalAlignment::leading, 10,
                  {
                      HStack(VerticalAlignment::center, std::nullopt,
                             {
                                 Image(Image::SystemName{std::string(Values::statusSymbol(state.isComplete))})
                                     .foregroundStyle(tintColor(Values::statusTint(state.isComplete))),
                                 Text(LocalizedStringKey("Mavelo"))
                                     .font(Font::subheadline().weight(Font::Weight::bold))
                                     .foregroundStyle(Color::white()),
                                 Spacer(),
                                 Text(localizedStringKey(Values::percentText(state.progressPercent)))
                                     .font(Font::title3().weight(Font::Weight::bold))
                                     .monospacedDigit()
                                     .foregroundStyle(Color::white()),
                             }),
                      Text(localizedDownloadTitle(state.isComplete))
                          .font(Font::footnote().weight(Font::Weight::medium))
                          .foregroundStyle(HierarchicalShapeStyle::secondary),
                      ProgressView(Values::progressValue(state.progressPercent), Values::progressTotal)
                          .tint(downloadAccentColor()),
                      If(countText.has_value(),
                         [&] {
                             return Text(localizedStringKey(*countText))
                                 .font(Font::caption2())
                                 .foregroundStyle(HierarchicalShapeStyle::tertiary)
                                 .monospacedDigit();
                         }),
                  })
        .padding()
        .activityBackgroundTint(Color::black().opacity(0.55));
}

} // namespace mavelo
