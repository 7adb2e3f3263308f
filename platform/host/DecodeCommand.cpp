// decode RECORD [FILE]: checks one activity record the way the system reads it
// and prints it encoded again.
#include <CLI/CLI.hpp>

#include "platform/host/Commands.hpp"
#include "platform/host/Files.hpp"
#include "platform/host/Records.hpp"

namespace platform::host {

Command addDecodeCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "decode",
        "Decode one activity record from JSON and print it encoded again on one line.\n"
        "Exit 0 when it decodes; 65 with \"error: ...\" naming the first bad key and its kind "
        "(key missing, value null, wrong type, number does not fit) or where the JSON is malformed; "
        "66 when the file cannot be read.\n" +
            std::string(duplicateKeysRule));
    auto record = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    sub->add_option("RECORD", *record,
                    "workout-attributes, workout-state, plan-download-attributes or plan-download-state")
        ->required();
    sub->add_option("FILE", *path, "JSON file; - or none for standard input");
    return {sub, [&context, record, path] {
                const TupleWidget widgets = context.body();
                auto kind = findRecordKind(widgets.widgets(), *record);
                if (!kind)
                    return report(context.io, kind.error());
                auto text = readInput(*path, context.io.in);
                if (!text)
                    return report(context.io, text.error());
                auto decoded = kind->decode(*text);
                if (!decoded)
                    return report(context.io, {exitDataError, decoded.error().describe()});
                auto encoded = kind->encode(*decoded);
                if (!encoded)
                    return report(context.io, {exitDataError, encoded.error().describe()});
                context.io.out << *encoded << "\n";
                return int(exitOk);
            }};
}

} // namespace platform::host
