// render WIDGET [PRESENTATION]: builds one presentation from records or an entry and writes it.
#include <CLI/CLI.hpp>

#include "host/cli/Commands.hpp"
#include "host/cli/Records.hpp"
#include "host/io/Output.hpp"
#include "platform/foundation/Date.hpp"

namespace host {

namespace {

struct RenderArguments {
    std::string widget;
    std::string presentation;
    std::string attributesPath;
    std::string statePath;
    std::string emoji;
    bool emojiGiven = false;
    std::string date;
    std::string strict; // "", "lost" or "all"
    std::string audits = "all";
    OutputOptions output;
};

Result<Presentation, HostError> buildPresentation(const AnyWidget& widget, const RenderArguments& args,
                                                  CommandContext& context) {
    WidgetConfiguration configuration = widget.body();
    if (auto* home = std::get_if<AnyAppIntentConfiguration>(&configuration)) {
        const std::string_view only = presentationKindName(PresentationKind::homeWidget);
        if (!args.presentation.empty() && args.presentation != only)
            return Failure{
                HostError{exitUsage, "the home widget has one presentation, '" + std::string(only) + "'"}};
        if (!args.date.empty()) {
            auto date = parseISO8601(args.date);
            if (!date)
                return Failure{HostError{exitUsage, "--date: '" + args.date +
                                                        "' is not an ISO 8601 date with an offset, such as "
                                                        "2026-03-29T00:30:00+01:00"}};
            context.setNow(*date);
        }
        IntentParameterValues values;
        if (args.emojiGiven && !home->parameters.empty())
            values[home->parameters.front().name] = args.emoji;
        return homeWidgetPresentation(home->snapshot(values).view);
    }
    auto& activity = std::get<AnyActivityConfiguration>(configuration);
    auto which = activityPresentationNamed(args.presentation);
    if (!which)
        return Failure{HostError{exitUsage, "unknown presentation '" + args.presentation + "' (expected " +
                                                activityPresentationList() + ")"}};
    if (args.statePath.empty())
        return Failure{HostError{exitUsage, "--state FILE is required (- for standard input)"}};
    auto records = decodeActivityFiles(activity, args.attributesPath, args.statePath, context.io.in);
    if (!records)
        return Failure{records.error()};
    return activityPresentation(activity, records->attributes, records->state, *which);
}

} // namespace

Command addRenderCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand("render", "Build one presentation of a widget and print or draw it");
    auto args = std::make_shared<RenderArguments>();
    const std::string widgetNames = widgetNameList(context.body().widgets());
    sub->add_option("WIDGET", args->widget, widgetNames)->required();
    sub->add_option("PRESENTATION", args->presentation, activityPresentationList() + " (activities)");
    sub->add_option("--attributes", args->attributesPath,
                    "the activity's attributes as JSON (- for standard input)");
    sub->add_option("--state", args->statePath,
                    "the activity's content state as JSON (- for standard input)");
    sub->add_option("--emoji", args->emoji,
                    "home: the widget's favourite emoji (default: the intent's default)");
    sub->add_option("--date", args->date, "home: the entry's date, ISO 8601 with an offset (default: now)");
    sub->add_option("--format", args->output.format,
                    "tree (default), layout, png, svg, accessibility (what a screen reader visits, a line "
                    "each), accessibility-json (the same, a JSON object a line) or accessibility-png (the "
                    "picture with each element outlined and numbered, and a legend)");
    sub->add_option("--out", args->output.outPath,
                    "file to write (default: standard output for tree and layout)");
    sub->add_option("--scale", args->output.scale,
                    "pixels per point (png, and texts' grid): 1, 2 or 3 (default 3)")
        ->check(CLI::IsMember({1, 2, 3}));
    sub->add_flag("--strict{lost}", args->strict, strictHelp);
    sub->add_option("--audit", args->audits, auditHelp);
    addQuietFlag(*sub, context.io);
    return {sub, [&context, args, sub, widgetNames] {
                args->emojiGiven = sub->count("--emoji") > 0;
                const TupleWidget widgets = context.body();
                const AnyWidget* widget = findWidget(widgets.widgets(), args->widget);
                if (!widget)
                    return report(context.io, {exitUsage, "unknown widget '" + args->widget + "' (expected " +
                                                              widgetNames + ")"});
                auto rules = findingRules(args->audits, args->strict);
                if (!rules)
                    return report(context.io, rules.error());
                args->output.audits = rules->audits;
                args->output.countInformational = rules->countInformational;
                auto presentation = buildPresentation(*widget, *args, context);
                if (!presentation)
                    return report(context.io, presentation.error());
                auto findings = emitPresentation(*presentation, args->output, context.environment, context.io,
                                                 args->widget);
                if (!findings)
                    return report(context.io, findings.error());
                const size_t counted = *findings + context.localeWarnings;
                return !args->strict.empty() && counted > 0 ? int(exitFindings) : int(exitOk);
            }};
}

} // namespace host
