// decode RECORD [FILE]: checks one activity record the way the system reads it
// and prints it encoded again.
#include <CLI/CLI.hpp>

#include "host/cli/Commands.hpp"
#include "host/cli/Records.hpp"
#include "host/io/Files.hpp"
#include "host/io/JsonOutput.hpp"
#include "platform/foundation/JsonWriting.hpp"

namespace host {

Command addDecodeCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "decode",
        "Decode one activity record from JSON and print it encoded again on one line.\n"
        "Exit 0 when it decodes; 65 with \"error: PATH: KIND ...\" naming the first bad value and its "
        "kind, one of: " +
            errorKindList() + ";\n66 when the file cannot be read.\n" + std::string(duplicateKeysRule));
    auto record = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    auto format = std::make_shared<std::string>("text");
    sub->add_option("RECORD", *record,
                    "workout-attributes, workout-state, workout-push, plan-download-attributes, "
                    "plan-download-state or plan-download-push (a push payload of 4096 bytes at most "
                    "whose aps.content-state is the state)")
        ->required();
    sub->add_option("FILE", *path, "JSON file; - or none for standard input");
    sub->add_option(
           "--format", *format,
           "text, or json: one object {\"record\",\"status\":\"decoded|rejected\",\"value\"|\"error\"} "
           "on standard output")
        ->check(CLI::IsMember({"text", "json"}));
    return {sub, [&context, record, path, format] {
                const TupleWidget widgets = context.body();
                auto kind = findRecordKind(widgets.widgets(), *record);
                if (!kind)
                    return report(context.io, kind.error());
                auto text = readInput(*path, context.io.in);
                if (!text)
                    return report(context.io, text.error());
                auto encoded = recheckRecord(*kind, *text);
                const auto hint = encoded ? std::nullopt : formHint(*kind, *text);
                if (*format == "json") {
                    std::string line = "{\"record\":";
                    appendJsonString(line, kind->name);
                    if (encoded) {
                        line += ",\"status\":\"decoded\",\"value\":" + *encoded;
                    } else {
                        line += ",\"status\":\"rejected\",\"error\":";
                        appendErrorJson(line, encoded.error());
                        if (hint) {
                            line += ",\"hint\":";
                            appendJsonString(line, *hint);
                        }
                    }
                    context.io.out << line << "}\n";
                    return encoded ? int(exitOk) : int(exitDataError);
                }
                if (!encoded) {
                    const int status = report(context.io, {exitDataError, encoded.error().message});
                    if (hint)
                        context.io.err << "hint: " << *hint << "\n";
                    return status;
                }
                context.io.out << *encoded << "\n";
                return int(exitOk);
            }};
}

} // namespace host
