#pragma once
// The widget host: the command line that plays the phone system's part for a bundle.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/RenderEnvironment.hpp"
#include "platform/widgets/Widget.hpp"

namespace CLI {
class App;
}

#include "host/io/Vocabulary.hpp"

namespace host {

// Serves one request for a bundle on the process's standard streams: the widget
// host that a process installs with WidgetBundle::installHost.
int runWidgetHost(const std::vector<std::string>& arguments, const WidgetBundleBody& body);

// Exit statuses, after sysexits.
enum ExitStatus : int {
    exitOk = 0,
    exitFindings = 1,
    exitUsage = 64,
    exitDataError = 65,
    exitNoInput = 66,
    exitUnavailable = 69,
    exitSoftware = 70,
    exitCantCreate = 73,
    exitIoError = 74,
};

// What each status means, one row each in ascending order: `--help` prints this
// table, and the README's table says the same (a test holds them together).
struct ExitStatusRow {
    ExitStatus status;
    std::string_view meaning;
};
inline constexpr ExitStatusRow exitStatuses[] = {
    {exitOk, "success"},
    {exitFindings,
     "a finding: render, preview or play --strict: something was lost in a picture or an accessibility audit "
     "found something; snapshot verify: a picture or what a screen reader says of it differs, is missing, "
     "has no case or cannot be read"},
    {exitUsage, "usage error (an unknown option or value, a --locale ICU has no data for)"},
    {exitDataError, "bad input data: a record that does not decode, an input larger than 64 MiB"},
    {exitNoInput, "an input that cannot be read (missing, a folder, a closed standard input)"},
    {exitUnavailable, "a service that cannot start (serve: the port is taken, the address is not this "
                      "machine's, or the HTTP module is missing beside the program)"},
    {exitSoftware, "an internal failure"},
    {exitCantCreate, "an output file that cannot be written"},
    {exitIoError, "standard output cannot be written (a full disk, a closed stream)"},
};
// The table as the end of the command's help.
std::string exitStatusHelp();

struct HostIO {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool errIsTerminal = false; // progress is shown only on a terminal
    int inDescriptor = -1;      // standard input's descriptor, when `in` reads the process's own
    bool quiet = false;         // --quiet: no progress and no warnings; errors and results still print
};

// Adds --quiet to a command (or to the program's global options), setting io.quiet.
void addQuietFlag(CLI::App& command, HostIO& io);
inline constexpr int standardInputClosed = -2; // an inDescriptor: the process has no standard input

// A failure that ends the request: the message goes to standard error as "error: <message>".
struct HostError {
    ExitStatus status = exitSoftware; // its kind: the status the process ends with
    std::string message;
};

// Runs one request; arguments exclude the program name.
int run(const std::vector<std::string>& arguments, const WidgetBundleBody& body, HostIO io);

// ---- Shared by the commands ----------------------------------------------------------

// The name a widget goes by on the command line: "home" for the home-screen
// widget, "workout" for WorkoutLiveActivity, "plan-download" for PlanDownloadLiveActivity.
std::string commandName(const AnyWidget& widget);
const AnyWidget* findWidget(const std::vector<AnyWidget>& widgets, const std::string& name);
// The bundle's widgets by those names, in its order: "home, workout or plan-download"; with
// `activitiesOnly`, only the Live Activities.
std::string widgetNameList(const std::vector<AnyWidget>& widgets, bool activitiesOnly = false);

// Whether a locale given on the command line is written as one ("de_DE", "sr_Latn_RS",
// "de_DE@collation=phonebook"): a letter, then letters, digits and "_-.@=;". A name
// with a slash or a leading dot is refused before ICU reads it as the default locale,
// and a matrix's folders, named after its locales, stay inside their output folder.
bool isLocaleIdentifier(std::string_view identifier);

struct CommandContext {
    const WidgetBundleBody& body;
    HostIO& io;
    // Built once from the global options before the command runs; what every
    // picture, dump and date the command writes is shown in.
    RenderEnvironment environment;
    // The direction --layout-direction names; none: each locale's own.
    std::optional<LayoutDirection> layoutDirection;
    // Which strings: "bundled", or the --strings file's "xxh3:<hex>".
    std::string strings = "bundled";
    // The strings' file as warnings name it: the bundled catalog's name, or --strings as given.
    std::string stringsName = "Localizable.xcstrings";
    // Warnings about the locales the command renders in, which --strict counts as findings.
    size_t localeWarnings = 0;

    // What the extension's own code reads as current on this thread while the request
    // runs: the global options, and the system clock until a command names a moment.
    std::optional<CurrentScope> current;

    // Warns once about what a render in `identifier` will not show as asked: a region or
    // language ICU does not know, when `option` ("--locale") says where the name came from, and
    // no translations in the strings. Counted in localeWarnings.
    void warnAboutLocale(std::string_view option, const std::string& identifier);

    // The moment a command's --now or --date names: the environment's now, and
    // the clock the extension's own code reads until the request ends.
    void setNow(Date now);
};

} // namespace host
