// preview: every presentation of every widget for the built-in samples.
#include <CLI/CLI.hpp>

#include "platform/host/Commands.hpp"
#include "platform/host/Records.hpp"
#include "platform/widgets/Presentation.hpp"

namespace platform::host {

Command addPreviewCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub =
        app.add_subcommand("preview", "Show every presentation of every widget for the built-in samples");
    return {sub, [&context] {
                const TupleWidget widgets = context.body();
                for (const AnyWidget& widget : widgets.widgets()) {
                    WidgetConfiguration configuration = widget.body();
                    const auto* activity = std::get_if<AnyActivityConfiguration>(&configuration);
                    if (!activity)
                        continue;
                    for (const ActivityPreview& sample : widget.previews) {
                        auto attributes = activity->decodeAttributes(sample.attributesJson);
                        auto state = activity->decodeState(sample.stateJson);
                        if (!attributes || !state)
                            return report(context.io,
                                          {exitSoftware, "sample '" + sample.name + "' does not decode"});
                        for (ActivityPresentation which : allActivityPresentations) {
                            context.io.out << "== " << commandName(widget) << " / " << sample.name << " / "
                                           << presentationName(which) << "\n"
                                           << dumpPresentation(activityPresentation(*activity, *attributes,
                                                                                    *state, which));
                        }
                    }
                }
                return int(exitOk);
            }};
}

} // namespace platform::host
