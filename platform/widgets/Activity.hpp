#pragma once
// Live Activities: the attributes contract, the context a presentation receives,
// the Dynamic Island and the activity configuration.
#include <any>
#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/JsonCoding.hpp"
#include "platform/ui/PresentationKind.hpp"
#include "platform/ui/View.hpp"

namespace platform {

// A JSON-codable type with a nested JSON-codable, equatable and hashable ContentState.
template <class A>
concept ActivityAttributes = requires(std::string_view text, const A& a, const typename A::ContentState& s) {
    { decodeJson<A>(text) } -> std::same_as<Result<A, DecodingError>>;
    {
        decodeJson<typename A::ContentState>(text)
        } -> std::same_as<Result<typename A::ContentState, DecodingError>>;
    { encodeJson(a) } -> std::same_as<Result<std::string, EncodingError>>;
    { encodeJson(s) } -> std::same_as<Result<std::string, EncodingError>>;
    { s == s } -> std::convertible_to<bool>;
};

template <class Attributes> struct ActivityViewContext {
    Attributes attributes;
    typename Attributes::ContentState state;
};

using DynamicIslandExpandedRegionPosition = IslandRegionPosition;

struct DynamicIslandExpandedRegion {
    DynamicIslandExpandedRegionPosition position;
    double priority = 0;
    View content;
    DynamicIslandExpandedRegion(DynamicIslandExpandedRegionPosition position, double priority, View content)
        : position(position), priority(priority), content(std::move(content)) {}
};

struct DynamicIslandExpandedContent {
    std::vector<DynamicIslandExpandedRegion> regions; // in the order declared
};

struct DynamicIsland {
    DynamicIslandExpandedContent expanded;
    View compactLeading;
    View compactTrailing;
    View minimal;
};

// The places an activity presents in: the activity rows of presentationKinds.
using ActivityPresentation = PresentationKind;
inline constexpr const auto& allActivityPresentations = activityPresentationKinds;

// An activity configuration with its attributes type erased, as the host drives it.
// Records travel as std::any holding the attributes or the content state.
struct AnyActivityConfiguration {
    std::function<Result<std::any, DecodingError>(std::string_view json)> decodeAttributes;
    std::function<Result<std::any, DecodingError>(std::string_view json)> decodeState;
    std::function<Result<std::string, EncodingError>(const std::any& attributes)> encodeAttributes;
    std::function<Result<std::string, EncodingError>(const std::any& state)> encodeState;
    std::function<Status<EncodingError>(const std::any& state, std::string& out)> encodeStateInto;
    std::function<bool(const std::any& a, const std::any& b)> statesEqual;
    std::function<View(const std::any& attributes, const std::any& state)> content;
    std::function<DynamicIsland(const std::any& attributes, const std::any& state)> dynamicIsland;
};

template <ActivityAttributes Attributes> class ActivityConfiguration {
  public:
    using Context = ActivityViewContext<Attributes>;
    using State = typename Attributes::ContentState;

    ActivityConfiguration(std::function<View(const Context&)> content,
                          std::function<DynamicIsland(const Context&)> dynamicIsland)
        : content_(std::move(content)), dynamicIsland_(std::move(dynamicIsland)) {}

    View content(const Context& context) const { return content_(context); }
    DynamicIsland dynamicIsland(const Context& context) const { return dynamicIsland_(context); }

    AnyActivityConfiguration erased() const {
        AnyActivityConfiguration any;
        any.decodeAttributes = [](std::string_view json) -> Result<std::any, DecodingError> {
            auto r = decodeJson<Attributes>(json);
            if (!r)
                return Failure{r.error()};
            return std::any(std::move(r).value());
        };
        any.decodeState = [](std::string_view json) -> Result<std::any, DecodingError> {
            auto r = decodeJson<State>(json);
            if (!r)
                return Failure{r.error()};
            return std::any(std::move(r).value());
        };
        any.encodeAttributes = [](const std::any& a) {
            return encodeJson(std::any_cast<const Attributes&>(a));
        };
        any.encodeState = [](const std::any& s) { return encodeJson(std::any_cast<const State&>(s)); };
        any.encodeStateInto = [](const std::any& s, std::string& out) {
            return encodeJson(std::any_cast<const State&>(s), out);
        };
        any.statesEqual = [](const std::any& a, const std::any& b) {
            return std::any_cast<const State&>(a) == std::any_cast<const State&>(b);
        };
        any.content = [content = content_](const std::any& a, const std::any& s) {
            return content(Context{std::any_cast<const Attributes&>(a), std::any_cast<const State&>(s)});
        };
        any.dynamicIsland = [island = dynamicIsland_](const std::any& a, const std::any& s) {
            return island(Context{std::any_cast<const Attributes&>(a), std::any_cast<const State&>(s)});
        };
        return any;
    }

  private:
    std::function<View(const Context&)> content_;
    std::function<DynamicIsland(const Context&)> dynamicIsland_;
};

// A sample the gallery and the tests show: the two records as the host app would send them.
struct ActivityPreview {
    std::string name;
    std::string attributesJson;
    std::string stateJson;
};

} // namespace platform
