#include "workout/LockScreenWorkoutView.hpp"

#include "workout/display/WorkoutDisplayValues.hpp"

namespace mavelo {

using namespace platform;
namespace values = WorkoutDisplayValues;

namespace {

constexpr const char* workoutSymbol = "figure.strengthtraining.traditional";
constexpr const char* workoutLink = "programs://workout";

View header(const WorkoutActivityAttributes& attributes, const Color& accentColor) {
    return HStack(VerticalAlignment::center, std::nullopt,
                  {
                      HStack(VerticalAlignment::center, 6,
                             {
                                 Image(Image::SystemName{workoutSymbol})
                                     .font(Font::subheadline().weight(Font::Weight::semibold))
                                     .foregroundStyle(accentColor),
                                 Text(LocalizedStringKey("Mavelo"))
                                     .font(Font::subheadline().weight(Font::Weight::bold))
                                     .foregroundStyle(Color::white()),
                             }),
                      Spacer(),
                      Text(attributes.dayTitle)
                          .font(Font::caption())
                          .foregroundStyle(HierarchicalShapeStyle::secondary),
                  });
}

// Set info, then the separator and the target, which come and go together.
View setRow(const WorkoutActivityAttributes::ContentState& state) {
    return HStack(VerticalAlignment::center, 4,
                  {
                      Text(state.currentSetInfo)
                          .font(Font::caption())
                          .foregroundStyle(HierarchicalShapeStyle::secondary),
                      If(values::showsSetTarget(state),
                         [&] {
                             return TupleView({
                                 Text(LocalizedStringKey("·"))
                                     .font(Font::caption())
                                     .foregroundStyle(HierarchicalShapeStyle::tertiary),
                                 Text(state.currentSetTarget)
                                     .font(Font::caption())
                                     .foregroundStyle(HierarchicalShapeStyle::tertiary),
                             });
                         }),
                  });
}

View statusBlock(const WorkoutActivityAttributes::ContentState& state) {
    return VStack(HorizontalAlignment::leading, 4,
                  {
                      Text(values::clockText(values::clockSeconds(state)))
                          .font(Font::system(28, Font::Weight::bold, Font::Design::rounded))
                          .monospacedDigit()
                          .foregroundStyle(Color::white())
                          // Counts up even while the rest countdown is shown.
                          .contentTransition(ContentTransition::numericText(false)),
                      Text(state.currentExerciseName)
                          .font(Font::subheadline().weight(Font::Weight::semibold))
                          .foregroundStyle(Color::white())
                          .lineLimit(1),
                      If(values::showsSetInfo(state), [&] { return setRow(state); }),
                  })
        .frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment::leading()});
}

View progressBar(double progressFraction, const Color& accentColor) {
    return GeometryReader([progressFraction, accentColor](const GeometryProxy& proxy) -> View {
               return ZStack(Alignment::leading(),
                             {
                                 RoundedRectangle(4, RoundedCornerStyle::continuous)
                                     .fill(HierarchicalShapeStyle::quaternary)
                                     .frame(FixedFrame{.height = 6}),
                                 RoundedRectangle(4, RoundedCornerStyle::continuous)
                                     .fill(LinearGradient{Gradient{{accentColor, accentColor.opacity(0.8)}},
                                                          UnitPoint::leading(), UnitPoint::trailing()})
                                     .frame(FixedFrame{.width = values::progressFillWidth(proxy.size.width,
                                                                                          progressFraction),
                                                       .height = 6}),
                             });
           })
        .frame(FixedFrame{.height = 6});
}

View actionButton(const URL& destination, const WorkoutActivityAttributes::ContentState& state,
                  const Color& accentColor) {
    return Link(destination, Text(LocalizedStringKey(values::actionTitle(state)))
                                 .font(Font::caption().weight(Font::Weight::semibold))
                                 .foregroundStyle(accentColor)
                                 .frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment::center()})
                                 .padding(Edge::vertical, 8)
                                 .background(accentColor.opacity(0.2),
                                             RoundedRectangleShape{10, RoundedCornerStyle::continuous}))
        .buttonStyle(ButtonStyle::plain);
}

} // namespace

Color workoutAccentColor() {
    return Color(Color::RGBColorSpace::sRGB, 1.0, 0.42, 0.21, 1.0);
}

View LockScreenWorkoutView::body() const {
    const auto& state = context.state;
    // The literal always parses; should it ever not, the button is left out and the rest stands.
    const std::optional<URL> destination = URL::fromString(workoutLink);
    return VStack(HorizontalAlignment::leading, 12,
                  {
                      header(context.attributes, accentColor),
                      statusBlock(state),
                      progressBar(state.progressFraction, accentColor),
                      If(destination.has_value(),
                         [&] { return actionButton(*destination, state, accentColor); }),
                  })
        .padding();
}

} // namespace mavelo
