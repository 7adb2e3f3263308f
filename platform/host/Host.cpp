#include "platform/host/Host.hpp"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/ExtensionMain.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/StringCatalog.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/host/Commands.hpp"
#include "platform/host/Files.hpp"

namespace platform {

int runWidgetHost(const std::vector<std::string>& arguments, const WidgetBundleBody& body) {
    // Checked before anything opens a file, which would take a closed descriptor 0.
    const int in = ::fcntl(STDIN_FILENO, F_GETFD) == -1 ? host::standardInputClosed : STDIN_FILENO;
    host::HostIO io{std::cout, std::cerr, std::cin, static_cast<bool>(::isatty(STDERR_FILENO)), in};
    return host::run(arguments, body, io);
}

// The host serves the request and ends the process with its status; the bundle's
// caller never gets control back.
void WidgetBundle::serve(const WidgetBundleBody& body) {
    const int status = runWidgetHost(ProcessInfo::arguments(), body);
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace platform

namespace platform::host {

int report(HostIO& io, const HostError& error) {
    io.err << "error: " << error.message << "\n";
    return error.status;
}

std::string commandName(const AnyWidget& widget) {
    if (std::holds_alternative<AnyAppIntentConfiguration>(widget.body()))
        return "home";
    std::string name = widget.typeName;
    const std::string suffix = "LiveActivity";
    if (name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
    // UpperCamel to kebab-case: PlanDownload -> plan-download.
    std::string kebab;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (std::isupper(c) && i > 0)
            kebab += '-';
        kebab += static_cast<char>(std::tolower(c));
    }
    return kebab;
}

const AnyWidget* findWidget(const std::vector<AnyWidget>& widgets, const std::string& name) {
    for (const AnyWidget& widget : widgets)
        if (commandName(widget) == name)
            return &widget;
    return nullptr;
}

Command addListCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand("list", "List the bundle's widgets in order: position, type, kind");
    return {sub, [&context] {
                const TupleWidget widgets = context.body();
                int position = 1;
                for (const AnyWidget& widget : widgets.widgets()) {
                    context.io.out << position++ << ' ' << widget.typeName;
                    if (widget.kind)
                        context.io.out << " kind=" << *widget.kind;
                    context.io.out << '\n';
                }
                return int(exitOk);
            }};
}

int run(const std::vector<std::string>& arguments, const WidgetBundleBody& body, HostIO io) {
    CLI::App app{"Hosts the Mavelo widget bundle: lists its widgets, decodes activity records, renders every "
                 "presentation, produces home-screen timelines and builds the preview gallery.",
                 "mavelo-widgets"};
    app.set_version_flag("--version", std::string("mavelo-widgets ") + MAVELO_VERSION);
    app.require_subcommand(1);
    app.fallthrough();

    std::string locale, timeZone, stringsPath;
    app.add_option("--locale", locale,
                   "Locale for texts and times, e.g. de_DE (default: LC_ALL, LC_TIME or LANG)");
    app.add_option("--time-zone", timeZone, "Time zone, e.g. Europe/Berlin (default: TZ or the system's)");
    app.add_option("--strings", stringsPath,
                   "String Catalog (.xcstrings) to use in place of the bundled strings");

    CommandContext context{body, io};
    std::vector<Command> commands{addListCommand(app, context),    addDecodeCommand(app, context),
                                  addRenderCommand(app, context),  addTimelineCommand(app, context),
                                  addPreviewCommand(app, context), addPlayCommand(app, context),
                                  addSchemaCommand(app, context)};

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e, io.out, io.err);
        io.err << "error: " << e.what() << "\n"
               << "Run 'mavelo-widgets --help' for usage.\n";
        return exitUsage;
    }

    if (!locale.empty())
        Locale::setCurrentOverride(locale);
    if (!timeZone.empty()) {
        if (!TimeZone::named(timeZone))
            return report(io, {exitUsage, "--time-zone: unknown time zone '" + timeZone + "'"});
        TimeZone::setCurrentOverride(timeZone);
    }
    if (!stringsPath.empty()) {
        auto text = readInput(stringsPath, io.in);
        if (!text)
            return report(io, text.error());
        auto catalog = StringCatalog::parse(*text);
        if (!catalog)
            return report(io, {exitDataError, "'" + stringsPath + "': " + catalog.error()});
        Bundle::main().setStrings(std::move(catalog).value());
    }

    for (const Command& command : commands)
        if (command.app->parsed())
            return command.run();
    return exitUsage;
}

} // namespace platform::host
