#pragma once
// Widgets, their configurations with the concrete types erased, and the bundle.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/foundation/Date.hpp"
#include "platform/ui/View.hpp"
#include "platform/widgets/Activity.hpp"

namespace platform {

// ---- Home-screen widgets, as the host drives them ---------------------------------

using IntentParameterValues = std::map<std::string, std::string>; // parameter name -> the user's value

struct IntentParameterInfo {
    std::string name;  // the property name the intent exposes it under
    std::string title; // the title's key
    std::string defaultValue;
};

// One entry of a timeline with its view already built by the configuration's content.
struct AnyTimelineEntry {
    Date date;
    View view;
};

struct AnyTimeline {
    std::vector<AnyTimelineEntry> entries;
    std::string policy; // "atEnd", ...
};

struct AnyAppIntentConfiguration {
    std::string kind;
    std::string intentTitle;
    std::vector<IntentParameterInfo> parameters;
    std::function<AnyTimelineEntry()> placeholder;
    // Both run the provider's asynchronous request and wait for its answer.
    std::function<AnyTimelineEntry(const IntentParameterValues&)> snapshot;
    std::function<AnyTimeline(const IntentParameterValues&)> timeline;
};

using WidgetConfiguration = std::variant<AnyAppIntentConfiguration, AnyActivityConfiguration>;

// ---- Widgets and the bundle ----------------------------------------------------------

template <class W>
concept Widget = std::default_initializable<W> && requires(const W& w) {
    {w.body().erased()};
};

template <class W>
concept WidgetWithPreviews = Widget<W> && requires {
    { W::previews() } -> std::convertible_to<std::vector<ActivityPreview>>;
};

// The unqualified name of a C++ type, as the bundle lists its widgets.
std::string typeDisplayName(const std::type_info& type);

// A widget with its concrete type erased.
struct AnyWidget {
    std::string typeName;
    std::optional<std::string> kind;
    std::function<WidgetConfiguration()> body;
    std::vector<ActivityPreview> previews;

    template <Widget W> static AnyWidget of(const W& widget) {
        AnyWidget any;
        any.typeName = typeDisplayName(typeid(W));
        if constexpr (requires { widget.kind; })
            any.kind = widget.kind;
        any.body = [widget] { return WidgetConfiguration(widget.body().erased()); };
        if constexpr (WidgetWithPreviews<W>)
            any.previews = W::previews();
        return any;
    }
};

// Joins the bundle's widgets in the order given.
class TupleWidget {
  public:
    template <Widget... Ws>
    explicit TupleWidget(const Ws&... widgets) : widgets_{AnyWidget::of(widgets)...} {}
    const std::vector<AnyWidget>& widgets() const { return widgets_; }

  private:
    std::vector<AnyWidget> widgets_;
};

using WidgetBundleBody = std::function<TupleWidget()>;

// The system's side of a bundle: serves one request for it with the process
// arguments and returns the process's exit status. The process installs one
// before the extension starts; the widgets know nothing of what serves them.
using WidgetHost = int (*)(const std::vector<std::string>& arguments, const WidgetBundleBody& body);

struct WidgetBundle {
    // Hands the process to the installed widget host, which reads the process
    // arguments and serves the request; then the process ends with its status.
    template <class Bundle> static void main() {
        serve([] { return Bundle().body(); });
    }

    static void installHost(WidgetHost host);

  private:
    [[noreturn]] static void serve(const WidgetBundleBody& body);
};

} // namespace platform
