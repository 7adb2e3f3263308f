#pragma once
// Everything a view's look depends on besides the view itself: the language and
// time zone its texts are shown in, the strings they are translated with, the
// moment it is shown at, its direction and appearance, the phone it is shown on.
// The host builds one from its options and hands it to the layout and the
// drawing; nothing in either reads the process's own locale, zone or clock.
#include <memory>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/CurrentScope.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/ui/Appearance.hpp"
#include "platform/ui/DeviceClass.hpp"

namespace platform {

enum class LayoutDirection { leftToRight, rightToLeft };

struct RenderEnvironment {
    Locale locale = Locale::root();
    TimeZone timeZone = TimeZone::utc();
    // The catalog texts are translated with; none: the extension's own (Bundle::builtIn()).
    std::shared_ptr<const Bundle> strings;
    Date now;
    LayoutDirection layoutDirection = LayoutDirection::leftToRight;
    ColorScheme colorScheme = ColorScheme::dark;
    DynamicTypeSize dynamicTypeSize = DynamicTypeSize::large;
    DeviceClass device = defaultDeviceClass; // the phone the canvases are sized for
    // Pixels per point of the screen shown on: texts' frames snap to its pixel grid.
    int displayScale = 3;

    const Bundle& bundle() const { return strings ? *strings : Bundle::builtIn(); }

    // This thread's current locale, zone, strings and clock (see CurrentScope), the
    // locale's direction and the default appearance: what a tool or a test starts from.
    static RenderEnvironment current();
    // Shown in `locale`, in its own direction, the rest as it is.
    RenderEnvironment in(Locale locale) const;
};

// One render's scope: while it lives, the extension's own code on this thread (a label
// looked up, a date formatted, a provider's Date::now() or Calendar::current() while
// its views are built) reads the environment's locale, zone, moment and strings.
class RenderScope : public CurrentScope {
  public:
    explicit RenderScope(const RenderEnvironment& environment);
};

// Right to left for a language written that way (ar, fa, he, ur), else left to right.
LayoutDirection layoutDirectionOf(const Locale& locale);

} // namespace platform
