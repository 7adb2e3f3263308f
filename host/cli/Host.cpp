#include "host/cli/Host.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

#include "host/cli/Commands.hpp"
#include "host/cli/Versions.hpp"
#include "host/io/Files.hpp"
#include "host/io/Terminal.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/ExtensionMain.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/StringCatalog.hpp"
#include "platform/foundation/TimeZone.hpp"

namespace host {

namespace {

// A standard stream the caller closed keeps its number taken by something that refuses
// every transfer (/dev/null opened the other way), so that a file we open cannot take
// its place and receive what was meant for it, and using it fails as it should.
void holdClosedStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// Whether the command being run was given --locales.
bool namesItsLocales(const CLI::App& app) {
    for (const CLI::App* sub : app.get_subcommands()) {
        const CLI::Option* locales = sub->get_option_no_throw("--locales");
        if ((locales && locales->count() > 0) || namesItsLocales(*sub))
            return true;
    }
    return false;
}

// The commands, in the order --help lists them.
struct CommandEntry {
    std::string_view name;
    Command (*add)(CLI::App&, CommandContext&);
};
constexpr CommandEntry commandTable[] = {
    {"list", addListCommand},           {"decode", addDecodeCommand},     {"render", addRenderCommand},
    {"timeline", addTimelineCommand},   {"preview", addPreviewCommand},   {"play", addPlayCommand},
    {"schema", addSchemaCommand},       {"snapshot", addSnapshotCommand}, {"serve", addServeCommand},
    {"write-manual", addManualCommand},
};

// The command the arguments name, when only that one need be built: the first argument that
// is not a global option or its value. Building every command's options costs more than many
// a command's own work (a timeline, a decode), so a run builds the one it runs. Empty, and so
// every command built: help, --version, a name that is no command (its error lists them), and
// the manual, which documents them all.
std::string_view commandNamed(const CLI::App& app, const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() > 1 && argument[0] == '-') {
            if (argument == "--help" || argument == "-h" || argument == "--version")
                return {};
            if (argument.find('=') != std::string::npos)
                continue;
            const CLI::Option* option = app.get_option_no_throw(argument);
            if (!option)
                return {};
            if (option->get_expected_min() > 0)
                ++i; // its value
            continue;
        }
        for (const CommandEntry& entry : commandTable)
            if (argument == entry.name && entry.name != "write-manual")
                return entry.name;
        return {};
    }
    return {};
}

} // namespace

int runWidgetHost(const std::vector<std::string>& arguments, const WidgetBundleBody& body) {
    // Noticed before anything opens a file, which would take a closed descriptor 0.
    const int in = ::fcntl(STDIN_FILENO, F_GETFD) == -1 ? host::standardInputClosed : STDIN_FILENO;
    holdClosedStandardStreams();
    // A terminal that cannot move its cursor (TERM=dumb, or none named) gets progress as
    // log lines, without the escape that clears a line.
    const char* term = std::getenv("TERM");
    const bool capable = term && *term && std::string_view(term) != "dumb";
    host::HostIO io{std::cout, std::cerr, std::cin, ::isatty(STDERR_FILENO) == 1 && capable, in};
    return host::run(arguments, body, io);
}

void CommandContext::setNow(Date now) {
    environment.now = now;
    // Nothing else is open on the thread here: the scope is replaced where it stands.
    current.reset();
    current.emplace(CurrentValues{environment.locale, environment.timeZone, now, environment.strings});
}

void CommandContext::warnAboutLocale(std::string_view option, const std::string& identifier) {
    if (!option.empty())
        if (auto unknown = unknownLocalePart(identifier)) {
            if (!io.quiet)
                io.err << "warning: " << option << " " << printable(identifier) << ": " << printable(*unknown)
                       << "\n";
            ++localeWarnings;
        }
    const Locale locale(identifier);
    const StringCatalog& catalog =
        environment.strings ? environment.strings->strings() : Bundle::builtIn().strings();
    // The root locale has been warned about where it was chosen.
    if (locale == Locale::root() || catalog.sourceLanguage().empty() || catalog.localizations(locale).matched)
        return;
    if (!io.quiet)
        io.err << "warning: no translations for " << printable(locale.identifier()) << " in "
               << printable(stringsName) << "; showing " << printable(catalog.sourceLanguage()) << "\n";
    ++localeWarnings;
}

void addQuietFlag(CLI::App& command, HostIO& io) {
    command.add_flag("--quiet", io.quiet,
                     "print no progress and no warnings (errors and what was asked for still print)");
}

int report(HostIO& io, const HostError& error) {
    io.err << "error: " << printable(error.message) << "\n";
    return error.status;
}

std::string exitStatusHelp() {
    std::string help = "Exit statuses:\n";
    for (const ExitStatusRow& row : exitStatuses) {
        std::string status = std::to_string(int(row.status));
        help += "  " + std::string(4 - status.size(), ' ') + status + "  " + std::string(row.meaning) + "\n";
    }
    return help;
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

bool isLocaleIdentifier(std::string_view identifier) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (identifier.empty() || !letter(identifier.front()))
        return false;
    return std::all_of(identifier.begin(), identifier.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') ||
               std::string_view("_-.@=;").find(c) != std::string_view::npos;
    });
}

const AnyWidget* findWidget(const std::vector<AnyWidget>& widgets, const std::string& name) {
    for (const AnyWidget& widget : widgets)
        if (commandName(widget) == name)
            return &widget;
    return nullptr;
}

std::string widgetNameList(const std::vector<AnyWidget>& widgets, bool activitiesOnly) {
    std::vector<std::string> names;
    for (const AnyWidget& widget : widgets)
        if (!activitiesOnly || std::holds_alternative<AnyActivityConfiguration>(widget.body()))
            names.push_back(commandName(widget));
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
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

// Whatever a command wrote must have reached standard output, up to the last byte:
// a full disk or a closed stream is a failure, never a success with output lost.
// A reader that went away (a closed pipe) needs no message.
int finish(HostIO& io, int status) {
    // A command that met the failure itself has said so already.
    if (status == exitIoError)
        return status;
    const bool failedBefore = !io.out;
    io.out.clear(); // a failed stream skips the flush; retry it to learn the reason
    errno = 0;
    io.out.flush();
    if (io.out && !failedBefore)
        return status;
    int reason = errno;
    // A write that failed earlier left no reason behind; ask the descriptor itself.
    if (reason == 0 && io.out.rdbuf() == std::cout.rdbuf() && ::write(STDOUT_FILENO, "", 0) < 0)
        reason = errno;
    if (reason == EPIPE)
        return exitIoError;
    io.err << "error: cannot write to standard output"
           << (reason ? std::string(": ") + std::strerror(reason) : std::string()) << "\n";
    io.err.flush();
    return exitIoError;
}

int run(const std::vector<std::string>& arguments, const WidgetBundleBody& body, HostIO io) {
    CLI::App app{"Hosts the Mavelo widget bundle: lists its widgets, decodes activity records, renders every "
                 "presentation, produces home-screen timelines and builds the preview gallery.",
                 "mavelo-widgets"};
    app.footer(exitStatusHelp());
    // With --verbose after it, also what decides the pixels: the libraries that draw and shape
    // text, the zone database and each pinned font file.
    app.set_version_flag("--version", [&arguments] {
        std::string text =
            std::string("mavelo-widgets ") + MAVELO_VERSION + " (commit " + std::string(buildCommit()) + ")";
        if (std::find(arguments.begin(), arguments.end(), "--verbose") == arguments.end())
            return text;
        for (const VersionRow& row : pixelDecidingVersions())
            if (row.group != "tool")
                text += "\n" + (row.group == "fonts" ? "font " + row.name : row.name) + " " + row.value;
        return text;
    });
    app.require_subcommand(1);
    app.fallthrough();

    std::string locale, timeZone, stringsPath;
    app.add_option("--locale", locale,
                   "Locale for texts and times, e.g. de_DE (default: LC_ALL, LC_TIME or LANG)");
    CLI::Option* timeZoneOption = app.add_option(
        "--time-zone", timeZone, "Time zone, e.g. Europe/Berlin (default: TZ or the system's)");
    app.add_option("--strings", stringsPath,
                   "String Catalog (.xcstrings) to use in place of the bundled strings");
    std::string layoutDirection;
    app.add_option("--layout-direction", layoutDirection,
                   "ltr or rtl (default: the locale's; right to left for ar, fa, he and ur)")
        ->check(CLI::IsMember({"ltr", "rtl"}));
    std::string device;
    app.add_option(
        "--device", device,
        "phone class every canvas is sized for, by its screen width in points: " + deviceClassList() +
            " (default " + std::to_string(defaultDeviceClass.screenWidth) + ")");

    addQuietFlag(app, io);

    CommandContext context{body, io, RenderEnvironment()};
    std::vector<Command> commands;
    const std::string_view named = commandNamed(app, arguments);
    for (const CommandEntry& entry : commandTable)
        if (named.empty() || named == entry.name)
            commands.push_back(entry.add(app, context));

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

    if (!device.empty()) {
        auto named = deviceClassNamed(device);
        if (!named)
            return report(io, {exitUsage, "--device: '" + device + "' is not a device class: " +
                                              deviceClassList() + " (screen widths in points)"});
        context.environment.device = *named;
    }
    CurrentValues current{Locale::current(), TimeZone::current(), std::nullopt, nullptr};
    if (!locale.empty()) {
        if (!isLocaleIdentifier(locale) || !Locale::hasData(locale))
            return report(io, {exitUsage, "--locale: no locale data for '" + locale + "'"});
        current.locale = Locale(locale);
    } else if (auto unknown = Locale::environmentWithoutData()) {
        if (!io.quiet)
            io.err << "warning: no locale data for " << printable(*unknown) << "; using the root locale\n";
    }
    if (timeZoneOption->count() > 0) {
        auto zone = TimeZone::named(timeZone);
        if (!zone)
            return report(io, {exitUsage, "--time-zone: unknown time zone '" + timeZone + "'"});
        current.timeZone = *zone;
    } else if (const char* tz = std::getenv("TZ"); tz && *tz && !io.quiet && !TimeZone::read(tz).exact) {
        io.err << "warning: TZ='" << printable(tz) << "' is not a time zone we can follow; using "
               << current.timeZone.identifier() << "\n";
    }
    if (!stringsPath.empty()) {
        auto text = readInput(stringsPath, io.in);
        if (!text)
            return report(io, text.error());
        auto catalog = StringCatalog::parse(*text);
        if (!catalog)
            return report(io, {exitDataError, "'" + stringsPath + "': " + catalog.error().message});
        context.strings = "xxh3:" + hexHash(*text);
        context.stringsName = stringsPath;
        current.strings = std::make_shared<const Bundle>(std::move(catalog).value());
    }
    context.environment.locale = current.locale;
    context.environment.timeZone = current.timeZone;
    context.environment.strings = current.strings;
    context.environment.now = Date::now();
    context.current.emplace(std::move(current));
    // A matrix given its own locales renders in none other, and warns about those.
    if (!namesItsLocales(app))
        context.warnAboutLocale(locale.empty() ? "" : "--locale",
                                locale.empty() ? context.environment.locale.identifier() : locale);
    if (!layoutDirection.empty())
        context.layoutDirection =
            layoutDirection == "rtl" ? LayoutDirection::rightToLeft : LayoutDirection::leftToRight;
    context.environment.layoutDirection =
        context.layoutDirection.value_or(layoutDirectionOf(context.environment.locale));

    for (const Command& command : commands)
        if (command.app->parsed())
            return finish(io, command.run());
    return exitUsage;
}

} // namespace host
