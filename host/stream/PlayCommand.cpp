// play ACTIVITY: plays a stream of updates through an activity the way the system
// would deliver them: bare content states or push payloads, one JSON object per
// line (or one JSON array of them), each handled and reported before the next is read.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "host/cli/Commands.hpp"
#include "host/cli/Records.hpp"
#include "host/io/Files.hpp"
#include "host/io/FindingLine.hpp"
#include "host/io/Html.hpp"
#include "host/io/JsonOutput.hpp"
#include "host/io/Output.hpp"
#include "host/snapshot/Matrix.hpp"
#include "host/stream/ActivityStream.hpp"
#include "host/stream/LineReader.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/PushPayload.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/layout/Findings.hpp"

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
    bool verbose = false;
    uint64_t every = 1;
    std::string strict; // "", "lost" or "all"
    std::string audits = "all";
    FindingRules rules; // --audit and --strict, read
};

// Standard output failed: a reader that went away (a closed pipe) ends the play
// quietly, any other failure is said once.
int writeFailure(HostIO& io) {
    if (errno == EPIPE)
        return exitIoError;
    return report(io, {exitIoError, std::string("cannot write to standard output: ") + std::strerror(errno)});
}

HostError attributesMissing(const std::string& why) {
    return {exitUsage,
            "--attributes FILE is required for this activity, unless the stream begins with a start that "
            "carries them (" +
                why + ")"};
}

class Player {
  public:
    Player(CommandContext& context, const PlayArguments& args, ActivityLife& life,
           std::optional<ActivityPresentation> which, const Folder* out)
        : io_(context.io), environment_(context.environment), localeWarnings_(context.localeWarnings),
          args_(args), life_(life), which_(which), out_(out) {
        if (out_)
            environment_.displayScale = frameScale; // texts snap to the pixels drawn
    }

    // Handles one line and reports it; false when standard output can take no more.
    bool line(size_t number, std::string_view text, size_t length) {
        if (length == text.size() && text.find_first_not_of(" \t\r") == std::string_view::npos)
            return true;
        if (needsStart_) {
            // Without --attributes, the stream's first payload must be a start that brings them.
            needsStart_ = false;
            auto envelope = push::readEnvelope(text);
            if (length > push::maxPayloadBytes || !envelope || envelope->event != push::Event::start) {
                failure_ = attributesMissing("line " + std::to_string(number) + " is not one");
                return false;
            }
            const Outcome started = life_.handle(number, text, length);
            if (started.status == UpdateStatus::rejected) {
                emit(started);
                failure_ =
                    HostError{exitDataError, "the stream's start (line " + std::to_string(number) +
                                                 ") was rejected, and no other line brings attributes"};
                return false;
            }
            return emit(started);
        }
        return emit(life_.handle(number, text, length));
    }

    void needStart() { needsStart_ = true; }

    bool emit(const Outcome& o) {
        const UpdateStatus status = o.status;
        const bool drawn = o.state && o.line == life_.stateLine;
        if (status == UpdateStatus::rejected)
            ++rejected_;
        else if (status == UpdateStatus::ignored)
            ++ignored_;
        else if (status == UpdateStatus::unchanged)
            ++unchanged_;
        else if (status == UpdateStatus::applied)
            ++applied_;
        if (o.staleDate)
            ++stale_;
        if (status == UpdateStatus::ended)
            endLine_ = o.line;
        if (args_.format == "json") {
            pending_ += outcomeJson(o);
            pending_ += '\n';
        } else {
            writeText(o);
        }
        if (args_.format == "png" && !caption(o, drawn))
            return false;
        if (o.state)
            previous_.assign(*o.state);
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
        if (needsStart_)
            failure_ = attributesMissing("it is empty");
        if (failure_ && failure_->status == exitUsage)
            return report(io_, *failure_);
        if (args_.format != "json") {
            io_.out << applied_ << " applied, " << unchanged_ << " unchanged, " << ignored_ << " ignored, "
                    << rejected_ << " rejected, " << stale_ << " stale, ";
            if (endLine_)
                io_.out << "ended at line " << endLine_ << "\n";
            else
                io_.out << "not ended\n";
        }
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
        if (rejected_)
            return exitDataError;
        return !args_.strict.empty() && counted_ + localeWarnings_ > 0 ? int(exitFindings) : int(exitOk);
    }

    ActivityLife& life() { return life_; }
    std::optional<HostError> failure_;

  private:
    static constexpr int frameScale = 2;
    // Distinct findings are remembered up to this many; later new ones are still said.
    static constexpr size_t findingsKept = 1024;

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

    void head(size_t line, const char* status) {
        pending_ += "line ";
        number(line);
        pending_ += ' ';
        pending_ += status;
    }

    // ": " and what changed since the state shown before, or the whole state: the first,
    // or every one with --verbose.
    void changes(std::string_view state) {
        pending_ += ": ";
        if (args_.verbose || previous_.empty()) {
            pending_.append(state);
        } else {
            appendStateChanges(pending_, previous_, state, members_);
        }
    }

    void writeText(const Outcome& o) {
        const UpdateStatus status = o.status;
        if (o.staleDate) {
            head(o.line, "stale");
            pending_ += ": the state of line ";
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
            head(o.line, "ignored");
            pending_ += ": timestamp ";
            number(*o.timestamp);
            pending_ += " is older than ";
            number(*o.lastTimestamp);
            pending_ += " of line ";
            number(o.lastTimestampLine);
            pending_ += '\n';
        } else if (status == UpdateStatus::ended) {
            head(o.line, "ended");
            pending_ += " at ";
            number(*o.timestamp);
            if (o.dismissalDate) {
                pending_ += ", dismissed at ";
                number(*o.dismissalDate);
            }
            if (o.state && o.line == life_.stateLine && (args_.verbose || previous_ != *o.state))
                changes(*o.state);
            pending_ += '\n';
        } else if (status == UpdateStatus::unchanged) {
            head(o.line, "unchanged");
            if (args_.verbose)
                changes(*o.state);
            pending_ += '\n';
        } else {
            head(o.line, "applied");
            changes(*o.state);
            pending_ += '\n';
        }
        if (which_ && args_.format == "text" && o.state && o.line == life_.stateLine &&
            status != UpdateStatus::rejected) {
            auto laidOut = layOut();
            if (laidOut) {
                auto audited = auditPresentation(*laidOut, args_.rules.audits);
                if (audited)
                    say(o.line, *laidOut, std::move(audited->findings));
                else
                    failure_ = audited.error();
                pending_ += dumpLaidOutTree(*presentation_, *laidOut);
            }
        }
    }

    // The presentation of the state shown, laid out.
    std::optional<layout::CanvasLayout> layOut() {
        presentation_.emplace(activityPresentation(life_.activity, life_.attributes, *life_.state, *which_));
        auto laidOut = layoutPresentation(*presentation_, environment_);
        if (!laidOut) {
            failure_ = laidOut.error();
            return std::nullopt;
        }
        return std::move(laidOut).value();
    }

    // What render says of the picture: what it loses, then what the audits found
    // (`audited`). Each distinct finding is said once, with the first line it happened on.
    void say(size_t line, const layout::CanvasLayout& laidOut, std::vector<layout::Finding> audited) {
        std::vector<layout::Finding> findings = layout::findLosses(laidOut);
        for (layout::Finding& f : audited)
            findings.push_back(std::move(f));
        std::vector<layout::Finding> fresh;
        for (layout::Finding& finding : findings) {
            std::string text = findingLine(args_.widget, args_.presentation, {}, {}, finding);
            // An informational finding is about the view's design, not the state shown: said
            // once, not again each time the texts it quotes change (a clock would say it on
            // every line).
            const std::string key = layout::isInformational(finding.kind)
                                        ? std::string(layout::findingKindName(finding.kind))
                                        : text;
            if (findings_.contains(key))
                continue;
            if (fresh.empty())
                flush(); // in order with what was printed before
            fresh.push_back(std::move(finding));
            if (!io_.quiet)
                io_.err << "line " << line << ": warning: " << text << "\n";
            if (findings_.size() < findingsKept || key != text)
                findings_.insert(key);
        }
        if (fresh.empty())
            return;
        io_.err.flush();
        counted_ += countedFindings(fresh, args_.rules.countInformational);
    }

    // The filmstrip's caption for a line, and its picture for a state drawn (one in
    // --every N of them).
    bool caption(const Outcome& o, bool drawn) {
        if (o.staleDate)
            frames_ += "<figure class=\"note stale\"><figcaption>line " + std::to_string(o.line) +
                       ": the state of line " + std::to_string(o.staleLine) + " went stale at " +
                       timeText(*o.staleDate) + "</figcaption></figure>\n";
        if (o.status == UpdateStatus::rejected || o.status == UpdateStatus::ignored) {
            std::string why = o.status == UpdateStatus::rejected
                                  ? o.error->message
                                  : "timestamp " + timeText(*o.timestamp) + " is older than " +
                                        timeText(*o.lastTimestamp) + " of line " +
                                        std::to_string(o.lastTimestampLine);
            frames_ += "<figure class=\"note " + std::string(statusName(o.status)) + "\"><figcaption>line " +
                       std::to_string(o.line) + ", " + statusName(o.status) + ": " + escapeHtml(why) +
                       "</figcaption></figure>\n";
            return true;
        }
        if (!drawn || framesSeen_++ % args_.every != 0)
            return true;
        auto laidOut = layOut();
        if (!laidOut)
            return false;
        // The contrast is read off the frame written.
        auto drawnPng = drawAuditedPng(*laidOut, frameScale, args_.rules.audits);
        if (!drawnPng) {
            failure_ = drawnPng.error();
            return false;
        }
        say(o.line, *laidOut, std::move(drawnPng->accessibility.findings));
        const std::string name = std::to_string(o.line) + ".png";
        auto written = out_->write(name, drawnPng->png, Sync::later);
        if (!written) {
            failure_ = written.error();
            return false;
        }
        std::string changed;
        if (frameState_.empty())
            changed.assign(*o.state);
        else
            appendStateChanges(changed, frameState_, *o.state, members_);
        if (changed.empty())
            changed = "nothing changed";
        const std::string since =
            frameLine_ && args_.every > 1 ? " (since line " + std::to_string(frameLine_) + ")" : "";
        frames_ += "<figure><img src=\"" + name + "\" width=\"" + points(laidOut->size.width) +
                   "\" height=\"" + points(laidOut->size.height) + "\" alt=\"line " + std::to_string(o.line) +
                   "\"><figcaption>line " + std::to_string(o.line) + ", " + statusName(o.status) +
                   (o.timestamp ? ", " + timeText(*o.timestamp) : "") + since + "<br><code>" +
                   escapeHtml(changed) + "</code></figcaption></figure>\n";
        frameState_.assign(*o.state);
        frameLine_ = o.line;
        return true;
    }

    static std::string points(double value) { return std::to_string(static_cast<int>(std::ceil(value))); }

    // A payload's time in UTC, as ISO 8601.
    static std::string timeText(int64_t seconds) {
        const Date date{static_cast<double>(seconds)};
        return canFormatISO8601(date, TimeZone::utc()) ? formatISO8601(date, TimeZone::utc())
                                                       : std::to_string(seconds);
    }

    std::string filmstrip() const {
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
               escapeHtml(args_.widget + " " + args_.presentation) +
               "</title><style>body{display:flex;flex-wrap:wrap;align-items:flex-start;gap:16px;margin:16px;"
               "background:#222;color:#eee;font:13px sans-serif}figure{margin:0;width:min-content}"
               "img{display:block}code{white-space:pre-wrap;word-break:break-all}"
               "figure.note{padding:8px;border:1px dashed #888;width:240px}"
               "figure.rejected{border-color:#f66}figure.stale{border-color:#fc3}</style></head>\n<body>\n" +
               frames_ + "</body></html>\n";
    }

    HostIO& io_;
    RenderEnvironment environment_;
    size_t localeWarnings_ = 0; // --strict counts them as findings
    size_t counted_ = 0;        // the findings said that --strict counts
    const PlayArguments& args_;
    ActivityLife& life_;
    std::optional<ActivityPresentation> which_;
    const Folder* out_ = nullptr; // the filmstrip's folder, with --format png
    bool needsStart_ = false;
    size_t applied_ = 0, unchanged_ = 0, rejected_ = 0, ignored_ = 0, stale_ = 0, endLine_ = 0;
    std::string previous_; // the state shown before this line, encoded
    StateMembers members_; // the diff's scratch
    std::optional<Presentation> presentation_;
    std::set<std::string> findings_;
    std::string frames_;
    std::string frameState_; // the state of the last frame drawn
    size_t frameLine_ = 0, framesSeen_ = 0;
    static constexpr size_t pendingLimit = size_t{256} * 1024;
    std::string pending_; // printed, not yet written
};

// A stream that is one JSON array: each element is played as a line, numbered by
// the line it starts on.
bool playArray(Player& player, std::string_view text) {
    const JsonDocument document(text);
    if (document.error()) {
        const DecodingError error = malformedError(text, *document.error());
        return player.emit(player.life().reject(error.line, push::fromRecordError(error)));
    }
    const JsonValue root = document.root();
    if (root.type() != JsonType::array)
        return player.emit(player.life().reject(
            1, push::payloadError("", platform::ErrorKind::wrongType,
                                  std::string("expected an array, found ") + root.typeName())));
    // Lines are counted once, from one element to the next.
    size_t line = 1, counted = 0;
    for (const JsonValue element : root.children()) {
        const size_t start = element.offset();
        line += size_t(std::count(text.begin() + long(counted), text.begin() + long(start), '\n'));
        counted = start;
        const std::string_view raw = document.raw(element);
        if (!player.line(line, raw, raw.size()))
            return false;
    }
    return true;
}

int play(CommandContext& context, PlayArguments& args) {
    auto rules = findingRules(args.audits, args.strict);
    if (!rules)
        return report(context.io, rules.error());
    args.rules = *rules;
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
    bool needsStart = false; // the attributes come from the stream's start
    if (args.attributesPath.empty()) {
        auto fromEmpty = activity->decodeAttributes("{}");
        if (fromEmpty)
            attributes = std::move(fromEmpty).value();
        else
            needsStart = true;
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
    if (needsStart)
        player.needStart();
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
        "Exit 65 if any line was rejected; otherwise, with --strict, 1 if a presentation drawn lost "
        "something or an audit found something.");
    auto args = std::make_shared<PlayArguments>();
    sub->add_option("ACTIVITY", args->widget, widgetNameList(context.body().widgets(), true))->required();
    sub->add_option("UPDATES", args->updatesPath,
                    "file of updates, one JSON object per line; - or none for standard input");
    sub->add_option(
        "--attributes", args->attributesPath,
        "the activity's attributes as JSON; without it, those of the stream's first payload, a start");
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
    sub->add_flag("--verbose", args->verbose,
                  "with --format text, print each update's whole state rather than what changed");
    sub->add_option("--every", args->every,
                    "with --format png, draw one state in N (the first, then every N-th); every line still "
                    "gets its caption")
        ->transform(wholeNumber(1, 1000000));
    sub->add_flag("--strict{lost}", args->strict, strictHelp);
    sub->add_option("--audit", args->audits, auditHelp);
    addQuietFlag(*sub, context.io);
    return {sub, [&context, args] { return play(context, *args); }};
}

} // namespace host
