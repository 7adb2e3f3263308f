// play ACTIVITY: plays a stream of updates through an activity the way the system
// would deliver them: bare content states or push payloads, one JSON object per
// line (or one JSON array of them), each handled and reported before the next is read.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <simdjson.h>
#include <unistd.h>

#include "host/cli/Commands.hpp"
#include "host/cli/Records.hpp"
#include "host/io/Files.hpp"
#include "host/io/Html.hpp"
#include "host/io/JsonOutput.hpp"
#include "host/io/Output.hpp"
#include "host/stream/ActivityStream.hpp"
#include "host/stream/LineReader.hpp"
#include "platform/foundation/PushPayload.hpp"

namespace host {

namespace {

// A stream given as one JSON array is read whole, up to this size.
constexpr size_t maxArrayStreamBytes = size_t{64} * 1024 * 1024;

struct PlayArguments {
    std::string widget;
    std::string updatesPath;
    std::string attributesPath;
    std::string presentation;
    std::string format = "text";
    std::string outDir;
};

// Standard output failed: a reader that went away (a closed pipe) ends the play
// quietly, any other failure is said once.
int writeFailure(HostIO& io) {
    if (errno == EPIPE)
        return exitIoError;
    return report(io, {exitIoError, std::string("cannot write to standard output: ") + std::strerror(errno)});
}

class Player {
  public:
    Player(CommandContext& context, const PlayArguments& args, ActivityLife& life,
           std::optional<ActivityPresentation> which, const Folder* out)
        : io_(context.io), environment_(context.environment), args_(args), life_(life), which_(which),
          out_(out) {}

    // Handles one line and reports it; false when standard output can take no more.
    bool line(size_t number, std::string_view text, size_t length) {
        if (length == text.size() && text.find_first_not_of(" \t\r") == std::string_view::npos)
            return true;
        return emit(life_.handle(number, text, length));
    }

    bool emit(const Outcome& o) {
        const UpdateStatus status = o.status;
        if (status == UpdateStatus::rejected)
            ++rejected_;
        else if (status == UpdateStatus::ignored)
            ++ignored_;
        else if (o.state && (status != UpdateStatus::ended || o.line == life_.stateLine))
            ++applied_;
        if (status == UpdateStatus::ended)
            endLine_ = o.line;
        if (args_.format == "json") {
            pending_ += outcomeJson(o);
            pending_ += '\n';
        } else {
            writeText(o);
        }
        if (args_.format == "png" && o.state && o.line == life_.stateLine && !drawFrame(o))
            return false;
        // Written out in blocks, and whenever the reader may wait for more input
        // (see play()): a write per update would cost more than the update itself.
        if (pending_.size() >= pendingLimit)
            writePending();
        return static_cast<bool>(io_.out);
    }

    // Everything printed so far goes out now.
    void flush() {
        writePending();
        io_.out.flush();
    }

    int finish() {
        writePending();
        if (args_.format != "json")
            io_.out << applied_ << " updates applied, " << rejected_ << " rejected"
                    << (ignored_ ? ", " + std::to_string(ignored_) + " ignored" : "")
                    << (endLine_ ? ", ended at line " + std::to_string(endLine_) : "") << "\n";
        if (args_.format == "png") {
            auto written = out_->write("index.html", filmstrip(), Sync::later);
            if (written)
                written = out_->sync();
            if (!written)
                return report(io_, written.error());
        }
        io_.out.flush();
        if (failure_)
            return report(io_, *failure_);
        if (!io_.out)
            return writeFailure(io_);
        return rejected_ ? int(exitDataError) : int(exitOk);
    }

    ActivityLife& life() { return life_; }
    std::optional<HostError> failure_;

  private:
    void writePending() {
        if (pending_.empty())
            return;
        io_.out.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
        pending_.clear();
    }

    // Appends a whole number, without the stream's formatting machinery.
    template <typename Number> void number(Number value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        pending_.append(digits, end);
    }

    void line(size_t number) {
        pending_ += "line ";
        this->number(number);
        pending_ += ": ";
    }

    void writeText(const Outcome& o) {
        const UpdateStatus status = o.status;
        if (o.staleDate) {
            line(o.line);
            pending_ += "the state of line ";
            number(o.staleLine);
            pending_ += " went stale at ";
            number(*o.staleDate);
            pending_ += '\n';
        }
        if (status == UpdateStatus::rejected) {
            flush(); // what came before goes out before the error
            io_.err << "line " << o.line << ": error: " << o.error->message << "\n";
            io_.err.flush();
        } else if (status == UpdateStatus::ignored) {
            line(o.line);
            pending_ += "ignored: timestamp ";
            number(*o.timestamp);
            pending_ += " is older than ";
            number(*o.lastTimestamp);
            pending_ += " of line ";
            number(o.lastTimestampLine);
            pending_ += '\n';
        } else if (status == UpdateStatus::ended) {
            line(o.line);
            pending_ += "ended at ";
            number(*o.timestamp);
            if (o.dismissalDate) {
                pending_ += ", dismissed at ";
                number(*o.dismissalDate);
            }
            if (o.state)
                pending_.append(", showing: ").append(*o.state);
            pending_ += '\n';
        } else {
            pending_ += "update ";
            number(applied_);
            pending_ += " (line ";
            number(o.line);
            pending_ += status == UpdateStatus::unchanged ? "), unchanged: " : "): ";
            pending_.append(*o.state).append("\n");
        }
        if (which_ && args_.format == "text" && o.state && o.line == life_.stateLine &&
            status != UpdateStatus::rejected)
            writeTree();
    }

    // The tree as laid out, so that what a GeometryReader builds shows its real size.
    void writeTree() {
        const Presentation presentation =
            activityPresentation(life_.activity, life_.attributes, *life_.state, *which_);
        auto laidOut = layoutPresentation(presentation, environment_);
        if (!laidOut) {
            failure_ = laidOut.error();
            return;
        }
        pending_ += dumpLaidOutTree(presentation, *laidOut);
    }

    bool drawFrame(const Outcome& o) {
        const Presentation presentation =
            activityPresentation(life_.activity, life_.attributes, *life_.state, *which_);
        auto laidOut = layoutPresentation(presentation, environment_);
        if (!laidOut) {
            failure_ = laidOut.error();
            return false;
        }
        auto png = drawPresentation(*laidOut, "png", 3);
        if (!png) {
            failure_ = png.error();
            return false;
        }
        const std::string name = std::to_string(o.line) + ".png";
        auto written = out_->write(name, *png, Sync::later);
        if (!written) {
            failure_ = written.error();
            return false;
        }
        frames_ += "<figure><img src=\"" + name + "\" alt=\"line " + std::to_string(o.line) +
                   "\"><figcaption>line " + std::to_string(o.line) + ", " + statusName(o.status) +
                   "<br><code>" + escapeHtml(*o.state) + "</code></figcaption></figure>\n";
        return true;
    }

    std::string filmstrip() const {
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
               escapeHtml(args_.widget + " " + args_.presentation) +
               "</title><style>body{display:flex;gap:16px;overflow-x:auto;background:#222;color:#eee;"
               "font:13px "
               "sans-serif}figure{margin:0;flex:none}code{white-space:pre-wrap;word-break:break-all}"
               "figcaption{max-width:360px}</style></head>\n<body>\n" +
               frames_ + "</body></html>\n";
    }

    HostIO& io_;
    const RenderEnvironment& environment_;
    const PlayArguments& args_;
    ActivityLife& life_;
    std::optional<ActivityPresentation> which_;
    const Folder* out_ = nullptr; // the filmstrip's folder, with --format png
    size_t applied_ = 0, rejected_ = 0, ignored_ = 0, endLine_ = 0;
    std::string frames_;
    static constexpr size_t pendingLimit = size_t{256} * 1024;
    std::string pending_; // printed, not yet written
};

// A stream that is one JSON array: each element is played as a line, numbered by
// the line it starts on.
bool playArray(Player& player, std::string_view text) {
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(text);
    simdjson::ondemand::document document;
    simdjson::ondemand::array array;
    auto lineAt = [&](const char* at) {
        const size_t offset = static_cast<size_t>(at - padded.data());
        size_t line = 1;
        for (size_t i = 0; i < offset && i < text.size(); ++i)
            line += text[i] == '\n';
        return line;
    };
    {
        JsonParse parse(text);
        if (parse.error())
            return player.emit(
                player.life().reject(parse.error()->line, push::fromRecordError(*parse.error())));
    }
    if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
        document.get_array().get(array) != simdjson::SUCCESS)
        return player.emit(player.life().reject(1, {"", "malformed", "", 1, 1, "malformed JSON"}));
    for (auto element : array) {
        simdjson::ondemand::value value;
        std::string_view raw;
        simdjson::ondemand::json_type type;
        bool ok = element.get(value) == simdjson::SUCCESS && value.type().get(type) == simdjson::SUCCESS;
        if (ok && type == simdjson::ondemand::json_type::object) {
            simdjson::ondemand::object object;
            ok = value.get_object().get(object) == simdjson::SUCCESS &&
                 object.raw_json().get(raw) == simdjson::SUCCESS;
        } else if (ok && type == simdjson::ondemand::json_type::array) {
            simdjson::ondemand::array inner;
            ok = value.get_array().get(inner) == simdjson::SUCCESS &&
                 inner.raw_json().get(raw) == simdjson::SUCCESS;
        } else if (ok) {
            raw = value.raw_json_token();
        }
        while (!raw.empty() && std::string_view(" \t\r\n").find(raw.back()) != std::string_view::npos)
            raw.remove_suffix(1);
        if (!ok)
            return player.emit(player.life().reject(lineAt(padded.data() + text.size()),
                                                    {"", "malformed", "", 0, 0, "malformed JSON"}));
        if (!player.line(lineAt(raw.data()), raw, raw.size()))
            return false;
    }
    return true;
}

int play(CommandContext& context, const PlayArguments& args) {
    const TupleWidget widgets = context.body();
    const AnyWidget* widget = findWidget(widgets.widgets(), args.widget);
    WidgetConfiguration configuration = widget ? widget->body() : WidgetConfiguration{};
    const auto* activity = std::get_if<AnyActivityConfiguration>(&configuration);
    if (!widget || !activity)
        return report(context.io, {exitUsage, "unknown activity '" + args.widget + "' (expected " +
                                                  widgetNameList(widgets.widgets(), true) + ")"});
    std::optional<ActivityPresentation> which;
    if (!args.presentation.empty()) {
        which = activityPresentationNamed(args.presentation);
        if (!which)
            return report(context.io, {exitUsage, "unknown presentation '" + args.presentation + "'"});
    }
    if (args.format == "png" && (!which || args.outDir.empty()))
        return report(context.io, {exitUsage, "--format png needs --presentation and --out DIR"});
    if (args.format != "png" && !args.outDir.empty())
        return report(context.io, {exitUsage, "--out is only for --format png"});
    const bool updatesFromInput = args.updatesPath.empty() || args.updatesPath == "-";
    if (args.attributesPath == "-" && updatesFromInput)
        return report(context.io,
                      {exitUsage, "only one of --attributes and UPDATES can read standard input"});

    std::any attributes;
    if (args.attributesPath.empty()) {
        auto fromEmpty = activity->decodeAttributes("{}");
        if (!fromEmpty)
            return report(context.io, {exitUsage, "--attributes FILE is required for this activity"});
        attributes = std::move(fromEmpty).value();
    } else {
        auto text = readInput(args.attributesPath, context.io.in);
        if (!text)
            return report(context.io, text.error());
        auto decoded = activity->decodeAttributes(*text);
        if (!decoded)
            return report(context.io, {exitDataError, decoded.error().describe() + " (in attributes " +
                                                          args.attributesPath + ")"});
        attributes = std::move(decoded).value();
    }
    // The filmstrip's folder is opened once: its frames are reached from it without
    // following a link, and only regular files are replaced.
    std::optional<Folder> out;
    if (args.format == "png") {
        auto opened = Folder::open(args.outDir, true);
        if (!opened)
            return report(context.io, opened.error());
        out.emplace(std::move(opened).value());
    }

    const std::string source = updatesFromInput ? "standard input" : "'" + args.updatesPath + "'";
    int fd = -1;
    if (!updatesFromInput) {
        fd = ::open(args.updatesPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return report(context.io, {exitNoInput, "cannot read " + source + ": " + std::strerror(errno)});
    }
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{fd};
    if (updatesFromInput)
        fd = context.io.inDescriptor;
    if (fd == standardInputClosed)
        return report(context.io,
                      {exitNoInput, "cannot read standard input: " + std::string(std::strerror(EBADF))});
    // One line more than a payload may hold is kept, the rest only counted.
    LineReader reader = fd >= 0 ? LineReader::fromDescriptor(fd, push::maxPayloadBytes + 1)
                                : LineReader::fromStream(context.io.in, push::maxPayloadBytes + 1);

    ActivityLife life{*activity, std::move(attributes)};
    Player player(context, args, life, which, out ? &*out : nullptr);
    // Whatever was printed goes out before the reader may wait for more input: a
    // reader at the other end of a pipe sees each update's result before it has to
    // send the next, while lines that have already arrived are handled in a run.
    reader.beforeEachRead([&player] { player.flush(); });
    bool first = true;
    for (;;) {
        auto line = reader.next();
        if (!line)
            return report(context.io, {exitNoInput, "cannot read " + source + ": " + line.error()});
        if (!*line)
            break;
        const LineReader::Line& current = **line;
        if (first && current.text.find_first_not_of(" \t\r") != std::string_view::npos) {
            first = false;
            if (current.text[current.text.find_first_not_of(" \t\r")] == '[') {
                // One JSON array: read whole, within its limit.
                std::string whole(current.text);
                if (!current.tooLong()) {
                    whole += '\n';
                    for (;;) {
                        auto more = reader.next();
                        if (!more)
                            return report(context.io,
                                          {exitNoInput, "cannot read " + source + ": " + more.error()});
                        if (!*more)
                            break;
                        if ((*more)->tooLong() || whole.size() + (*more)->length > maxArrayStreamBytes) {
                            whole.clear();
                            break;
                        }
                        whole.append((*more)->text).append("\n");
                    }
                }
                if (whole.empty() || current.tooLong())
                    return report(
                        context.io,
                        {exitDataError, source + ": a stream given as one JSON array may hold at most " +
                                            std::to_string(push::maxPayloadBytes) + " bytes on a line and " +
                                            std::to_string(maxArrayStreamBytes) + " bytes in all"});
                if (!playArray(player, whole))
                    break;
                return player.finish();
            }
        }
        if (!player.line(current.number, current.text, current.length))
            break;
    }
    if (!context.io.out && !player.failure_)
        return writeFailure(context.io);
    return player.finish();
}

} // namespace

Command addPlayCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "play",
        "Play an activity's life from a stream of updates: bare content states or push payloads "
        "({\"aps\":{\"timestamp\",\"event\",\"content-state\",...}}), one JSON object per line, or one JSON "
        "array of them.\n"
        "Each line is handled and reported before the next is read. A push update older than the last one "
        "applied is ignored; an end ends the activity and later lines are rejected; a state whose stale-date "
        "has passed by the next update is reported stale. A line over 4096 bytes is rejected unread. "
        "Exit 65 if any line was rejected.");
    auto args = std::make_shared<PlayArguments>();
    sub->add_option("ACTIVITY", args->widget, widgetNameList(context.body().widgets(), true))->required();
    sub->add_option("UPDATES", args->updatesPath,
                    "file of updates, one JSON object per line; - or none for standard input");
    sub->add_option("--attributes", args->attributesPath, "the activity's attributes as JSON");
    sub->add_option("--presentation", args->presentation,
                    "with --format text, print this presentation's tree after each update; with png, draw it "
                    "(" +
                        activityPresentationList() + ")");
    sub->add_option(
           "--format", args->format,
           "text (default); json: one object per line {\"line\",\"status\",\"state\",\"error\",...}; "
           "png: DIR/<line>.png for each applied update and DIR/index.html")
        ->check(CLI::IsMember({"text", "json", "png"}));
    sub->add_option("--out", args->outDir, "folder for --format png");
    return {sub, [&context, args] { return play(context, *args); }};
}

} // namespace host
