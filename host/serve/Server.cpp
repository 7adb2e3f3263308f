#include "host/serve/Server.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "host/cli/Records.hpp"
#include "host/io/JsonOutput.hpp"
#include "host/io/Output.hpp"
#include "host/snapshot/Matrix.hpp"
#include "host/snapshot/Warnings.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/JsonCoding.hpp"
#include "platform/foundation/JsonWriting.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/render/SvgIds.hpp"
#include "platform/ui/Appearance.hpp"

namespace host {

namespace {

// The locales the page offers; a request may name any other ICU has data for.
constexpr const char* offeredLocales[] = {"en_US", "en_GB", "de_DE", "fr_FR", "es_ES",
                                          "ar",    "he_IL", "ja_JP", "zh_CN", "ko_KR"};

constexpr std::string_view jsonType = "application/json";

void appendNumber(std::string& out, double value) {
    appendJsonDouble(out, std::isfinite(value) ? value : 0);
}

void appendRect(std::string& out, const layout::Rect& r) {
    out += "{\"x\":";
    appendNumber(out, r.x);
    out += ",\"y\":";
    appendNumber(out, r.y);
    out += ",\"width\":";
    appendNumber(out, r.width);
    out += ",\"height\":";
    appendNumber(out, r.height);
    out += '}';
}

constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                           unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           unsigned(static_cast<unsigned char>(bytes[i + 2]));
        for (int shift : {18, 12, 6, 0})
            out += base64Digits[(v >> shift) & 63];
    }
    if (i < bytes.size()) {
        unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += base64Digits[(v >> 18) & 63];
        out += base64Digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? base64Digits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

HttpResponse badRequest(std::string_view message) {
    return errorResponse(400, "bad request", message);
}

bool isJsonType(const std::optional<std::string>& contentType) {
    if (!contentType)
        return false;
    std::string type = contentType->substr(0, contentType->find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.pop_back();
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == jsonType;
}

// What a render request names; records are kept as the text they were given in.
struct RenderRequest {
    std::string widget;
    std::optional<std::string> attributes, state;
    std::string locale, appearance, textSize, format = "svg", presentation;
};

// A record may come as an object or as the editor's text in a string; either way it
// is decoded from its own text, so lines and columns are the record's.
Result<std::string, std::string> recordText(const JsonDocument& document, JsonValue value,
                                            std::string_view key) {
    if (value.type() == JsonType::string)
        return std::string(value.node().text);
    if (value.type() == JsonType::object)
        return std::string(document.raw(value));
    return Failure{std::string(key) + ": expected an object (or its JSON text as a string)"};
}

Result<RenderRequest, std::string> readRenderRequest(const std::string& body) {
    const JsonDocument document(body);
    if (document.error() || document.root().type() != JsonType::object)
        return Failure{std::string("the request is not a JSON object")};
    RenderRequest request;
    bool widgetGiven = false;
    for (const JsonValue value : document.root().children()) {
        const std::string_view key = value.key();
        if (key == "attributes" || key == "state") {
            auto text = recordText(document, value, key);
            if (!text)
                return Failure{text.error()};
            (key == "state" ? request.state : request.attributes) = std::move(text).value();
            continue;
        }
        std::string* target = key == "widget"         ? &request.widget
                              : key == "locale"       ? &request.locale
                              : key == "appearance"   ? &request.appearance
                              : key == "textSize"     ? &request.textSize
                              : key == "format"       ? &request.format
                              : key == "presentation" ? &request.presentation
                                                      : nullptr;
        if (!target)
            continue; // other keys are ignored, as in every record
        if (value.type() != JsonType::string)
            return Failure{std::string(key) + ": expected a string"};
        *target = std::string(value.node().text);
        widgetGiven = widgetGiven || key == "widget";
    }
    if (!widgetGiven)
        return Failure{std::string("widget: missing (workout or plan-download)")};
    return request;
}

// Where the value a decoding error names starts in the record's text, so that an editor
// can point at it: each key's last occurrence counts, as in decoding; a key that is not
// there points at the object that lacks it. An offset in bytes.
size_t valueOffset(std::string_view text, const std::vector<std::string>& keys) {
    const JsonDocument document(text);
    if (document.error())
        return 0;
    JsonValue at = document.root();
    for (const std::string& key : keys) {
        const std::optional<JsonValue> found = at.find(key);
        if (!found)
            break;
        at = *found;
    }
    return at.offset();
}

// A record that does not decode: where and what, the path, line and column within the record.
HttpResponse undecodable(std::string_view part, std::string_view text, const DecodingError& error) {
    push::PayloadError payload = push::fromRecordError(error);
    if (!payload.line) {
        const TextPosition position = textPosition(text, valueOffset(text, error.codingPath));
        payload.line = position.line;
        payload.column = position.column;
    }
    std::string inner;
    appendErrorJson(inner, payload);
    std::string body = "{\"error\":{\"part\":";
    appendJsonString(body, part);
    body += ',';
    body.append(inner, 1);
    body += '}';
    return {422, std::string(jsonType), std::move(body)};
}

} // namespace

HttpResponse errorResponse(int status, std::string_view kind, std::string_view message) {
    std::string body = "{\"error\":{\"kind\":";
    appendJsonString(body, kind);
    body += ",\"message\":";
    appendJsonString(body, message);
    body += "}}";
    return {status, std::string(jsonType), std::move(body)};
}

std::string httpOrigin(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// ---- Events ------------------------------------------------------------------------

std::optional<std::string> EventHub::Subscription::next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, wait, [this] { return ended_ || !queue_.empty(); });
    if (ended_ || queue_.empty())
        return std::nullopt;
    std::string event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

bool EventHub::Subscription::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void EventHub::Subscription::notify() {
    ready_.notify_all();
    if (onReady_)
        onReady_();
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe(std::function<void()> ready) {
    std::lock_guard lock(mutex_);
    if (closed_ || subscriptions_.size() >= subscriberLimit)
        return nullptr;
    auto subscription = std::make_shared<Subscription>();
    subscription->onReady_ = std::move(ready);
    return subscriptions_.emplace_back(std::move(subscription));
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& subscription) {
    std::lock_guard lock(mutex_);
    std::erase(subscriptions_, subscription);
}

void EventHub::publish(const std::string& event) {
    std::lock_guard lock(mutex_);
    ++published_;
    recent_.push_back(event);
    if (recent_.size() > queueLimit)
        recent_.pop_front();
    std::erase_if(subscriptions_, [&event](const std::shared_ptr<Subscription>& s) {
        std::lock_guard held(s->mutex_);
        if (s->queue_.size() >= queueLimit) {
            // Too far behind to catch up: its stream ends, and its queue is given back.
            s->ended_ = true;
            std::deque<std::string>().swap(s->queue_);
        } else {
            s->queue_.push_back(event);
        }
        s->notify();
        return s->ended_;
    });
}

void EventHub::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& s : subscriptions_) {
        std::lock_guard held(s->mutex_);
        s->ended_ = true;
        s->notify();
    }
    subscriptions_.clear();
}

EventHub::Recent EventHub::since(std::optional<uint64_t> after) const {
    std::lock_guard lock(mutex_);
    Recent recent{published_, {}};
    if (!after || *after >= published_)
        return recent;
    const uint64_t first = published_ - recent_.size() + 1; // the number of recent_.front()
    for (uint64_t n = std::max(first, *after + 1); n <= published_; ++n)
        recent.events.push_back(recent_[size_t(n - first)]);
    return recent;
}

size_t EventHub::subscribers() const {
    std::lock_guard lock(mutex_);
    return subscriptions_.size();
}

// ---- The service -------------------------------------------------------------------

struct Service::Activity {
    std::string name; // the command-line name: "workout"
    AnyActivityConfiguration configuration;
    std::vector<ActivityPreview> previews;
    std::optional<ActivityLife> life; // what the pushes have made of it
    size_t number = 1;                // counts the activities its pushes began, and its resets
};

Service::Service(const WidgetBundleBody& body, RenderEnvironment environment,
                 std::optional<LayoutDirection> layoutDirection)
    : body_(body), environment_(std::move(environment)), layoutDirection_(layoutDirection) {
    const TupleWidget bundle = body_();
    for (const AnyWidget& widget : bundle.widgets()) {
        const WidgetConfiguration configuration = widget.body();
        const auto* activity = std::get_if<AnyActivityConfiguration>(&configuration);
        if (!activity)
            continue;
        Activity& a = activities_.emplace_back(Activity{commandName(widget), *activity, widget.previews, {}});
        // Pushes start from the first sample's attributes, until a start brings others.
        std::any attributes;
        auto decoded =
            a.configuration.decodeAttributes(a.previews.empty() ? "{}" : a.previews.front().attributesJson);
        if (decoded)
            attributes = std::move(decoded).value();
        a.life.emplace(ActivityLife{a.configuration, std::move(attributes)});
    }
}

Service::~Service() {
    events_.close();
}

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isLoopback(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return host == "localhost";
}

// This machine's addresses, as a wildcard listens on them (IPv6 too for "::").
std::vector<std::string> interfaceAddresses(bool v6) {
    std::vector<std::string> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = a->ifa_addr->sa_family;
        if (family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        } else if (family == AF_INET6 && v6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr))
                continue; // named only with its zone, which a Host cannot carry
            ::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
        }
        if (*text)
            found.emplace_back(text);
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace

void Service::setOrigin(const std::string& host, int port) {
    origin_ = httpOrigin(host, port);
    boundHost_ = host;
    port_ = port;
    listAuthorities();
}

void Service::allowHost(const std::string& name) {
    allowedHosts_.push_back(name);
    if (port_)
        listAuthorities();
}

void Service::listAuthorities() {
    std::vector<std::string> names;
    auto add = [&names](std::string name) {
        if (name.size() > 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        name = lowerCase(std::move(name));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    add(boundHost_);
    const bool wildcard = boundHost_.empty() || boundHost_ == "0.0.0.0" || boundHost_ == "::";
    if (wildcard)
        for (const std::string& address : interfaceAddresses(boundHost_ == "::"))
            add(address);
    // The loopback address by any of its names: a page opened at localhost has that in its origin.
    if (wildcard || isLoopback(boundHost_))
        for (const char* name : {"localhost", "127.0.0.1", "::1"})
            add(name);
    for (const std::string& name : allowedHosts_)
        add(name);
    authorities_.clear();
    for (const std::string& name : names) {
        const std::string bracketed = name.find(':') != std::string::npos ? "[" + name + "]" : name;
        authorities_.push_back(bracketed + ":" + std::to_string(port_));
        if (port_ == 80)
            authorities_.push_back(bracketed);
    }
}

bool Service::isOwnHost(const std::string& host) const {
    const std::string name = lowerCase(host);
    // A Host without its port names this server too: it is the name that tells another
    // site's, not the port. An origin's port is its own, and must be ours.
    const bool bare = !name.ends_with(']') && std::count(name.begin(), name.end(), ':') == 0;
    const std::string suffix = ":" + std::to_string(port_);
    return std::any_of(authorities_.begin(), authorities_.end(), [&](const std::string& authority) {
        return authority == name || (bare && authority == name + suffix) ||
               (name.starts_with('[') && authority == name + suffix);
    });
}

bool Service::isOwnOrigin(const std::string& origin) const {
    const std::string name = lowerCase(origin);
    return name.starts_with("http://") &&
           std::find(authorities_.begin(), authorities_.end(), name.substr(7)) != authorities_.end();
}

std::optional<HttpResponse> Service::admit(const HttpRequest& request) const {
    const std::string& path = request.path;
    const bool post = request.method == "POST";
    // A page on another site reaches this server by a name of its own pointed at this
    // address (DNS rebinding): it gives its own name as the Host, and is refused on every path.
    if (!request.host)
        return badRequest("the request has no Host header");
    if (!isOwnHost(*request.host)) {
        std::string names;
        for (const std::string& authority : authorities_)
            names += (names.empty() ? "" : ", ") + authority;
        return errorResponse(421, "misdirected request",
                             "Host '" + *request.host + "' is not this server's (it answers to " + names +
                                 "; serve --allow-host NAME adds a name)");
    }
    const bool known = path == "/" || path == "/api/samples" || path == "/api/render" || path == "/events" ||
                       path == "/api/events" || path.starts_with("/push/");
    if (!known)
        return errorResponse(404, "not found", "no such path: " + path);
    if (path.starts_with("/push/") &&
        std::none_of(activities_.begin(), activities_.end(),
                     [&path](const Activity& a) { return path == "/push/" + a.name; }))
        return errorResponse(404, "not found", "no such activity: " + path.substr(6));
    const bool wantsPost = path == "/api/render" || path.starts_with("/push/");
    // DELETE of a push endpoint resets its activity.
    const bool reset = request.method == "DELETE" && path.starts_with("/push/");
    if (!reset && (post != wantsPost || (!post && request.method != "GET" && request.method != "HEAD")))
        return errorResponse(405, "method not allowed",
                             path + " takes " + (wantsPost ? "POST" : "GET") +
                                 (path.starts_with("/push/") ? " or DELETE" : "") + ", not " +
                                 request.method);
    // What another page open in the same browser must not do: drive the server, or read or
    // take up its event streams. A browser names the page's origin on a POST, and says on
    // every request whether it comes from the same origin (a no-cors GET carries no Origin).
    const bool guarded = post || reset || path == "/events" || path == "/api/events";
    if (guarded && request.origin && !isOwnOrigin(*request.origin))
        return errorResponse(403, "forbidden",
                             "a request from " + *request.origin + " (this server is " + origin_ + ")");
    if (guarded && request.fetchSite && *request.fetchSite != "same-origin" && *request.fetchSite != "none")
        return errorResponse(403, "forbidden",
                             "a request from another page (Sec-Fetch-Site: " + *request.fetchSite + ")");
    if (!post)
        return std::nullopt;
    if (request.contentLength) {
        size_t length = 0;
        const std::string& text = *request.contentLength;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
        if (error == std::errc::result_out_of_range || (error == std::errc() && length > maxRequestBytes))
            return errorResponse(413, "too large",
                                 "the body is " + text + " bytes, over the limit of " +
                                     std::to_string(maxRequestBytes));
        if (error != std::errc() || end != text.data() + text.size())
            return badRequest("Content-Length: '" + text + "' is not a number");
    }
    if (!isJsonType(request.contentType))
        return errorResponse(415, "unsupported media type",
                             "the body must be application/json, not " +
                                 (request.contentType ? "'" + *request.contentType + "'" : "unnamed"));
    return std::nullopt;
}

HttpResponse Service::handle(const HttpRequest& request) {
    if (auto refused = admit(request))
        return *refused;
    if (request.body.size() > maxRequestBytes)
        return errorResponse(413, "too large",
                             "the body is over the limit of " + std::to_string(maxRequestBytes) + " bytes");
    if (request.path == "/")
        return {200, "text/html; charset=utf-8", std::string(servePage())};
    if (request.path == "/api/samples")
        return samples();
    if (request.path == "/events")
        return errorResponse(400, "bad request", "/events is a stream: open it as one");
    if (request.path == "/api/events")
        return recentEvents(request.query);
    if (request.method == "DELETE")
        for (Activity& activity : activities_)
            if (request.path == "/push/" + activity.name)
                return resetActivity(activity);
    // Every POST body is one JSON document.
    {
        JsonParse parse(request.body);
        if (parse.error())
            return badRequest("the body is not JSON: " + parse.error()->describe());
    }
    if (request.path == "/api/render")
        return render(request.body);
    for (Activity& activity : activities_)
        if (request.path == "/push/" + activity.name)
            return push(activity, request.body);
    return errorResponse(404, "not found", "no such path: " + request.path);
}

// The pushes answered since the one numbered `after=N`, for a page that cannot hold an
// event stream open; without `after`, none, and the number to ask from next time.
HttpResponse Service::recentEvents(std::string_view query) const {
    std::optional<uint64_t> after;
    if (query.starts_with("after=")) {
        const std::string_view text = query.substr(6);
        uint64_t n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error != std::errc() || end != text.data() + text.size())
            return badRequest("after: '" + std::string(text) + "' is not a whole number");
        after = n;
    } else if (!query.empty()) {
        return badRequest("the query is not 'after=N'");
    }
    const EventHub::Recent recent = events_.since(after);
    std::string out = "{\"last\":" + std::to_string(recent.last) + ",\"events\":[";
    for (size_t i = 0; i < recent.events.size(); ++i)
        out += (i ? "," : "") + recent.events[i];
    out += "]}";
    return {200, std::string(jsonType), std::move(out)};
}

HttpResponse Service::samples() const {
    std::string out = "{\"widgets\":[";
    bool firstWidget = true;
    for (const Activity& a : activities_) {
        out += firstWidget ? "" : ",";
        firstWidget = false;
        out += "{\"widget\":";
        appendJsonString(out, a.name);
        out += ",\"presentations\":[";
        for (size_t i = 0; i < activityPresentationKinds.size(); ++i) {
            out += i ? "," : "";
            appendJsonString(out, presentationKindName(activityPresentationKinds[i]));
        }
        out += ']';
        // Each sample encoded again with the records' own coding; the first also stands alone.
        std::string samples;
        for (const ActivityPreview& preview : a.previews) {
            auto attributes = a.configuration.decodeAttributes(preview.attributesJson);
            auto state = a.configuration.decodeState(preview.stateJson);
            if (!attributes || !state)
                continue;
            auto attributesJson = a.configuration.encodeAttributes(*attributes);
            auto stateJson = a.configuration.encodeState(*state);
            if (!attributesJson || !stateJson)
                continue;
            if (samples.empty())
                out += ",\"attributes\":" + *attributesJson + ",\"state\":" + *stateJson;
            samples += samples.empty() ? "{\"name\":" : ",{\"name\":";
            appendJsonString(samples, preview.name);
            samples += ",\"attributes\":" + *attributesJson + ",\"state\":" + *stateJson + "}";
        }
        out += ",\"samples\":[" + samples + "]}";
    }
    out += "],\"locales\":[";
    bool firstLocale = true;
    for (const char* locale : offeredLocales) {
        if (!Locale::hasData(locale))
            continue;
        out += firstLocale ? "" : ",";
        firstLocale = false;
        appendJsonString(out, locale);
    }
    out += "],\"appearances\":[";
    for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        out += scheme == ColorScheme::dark ? "" : ",";
        appendJsonString(out, name(scheme));
    }
    out += "],\"textSizes\":[";
    for (int size = int(DynamicTypeSize::xSmall); size <= int(DynamicTypeSize::accessibility5); ++size) {
        out += size ? "," : "";
        appendJsonString(out, name(DynamicTypeSize(size)));
    }
    out += "]}";
    return {200, std::string(jsonType), std::move(out)};
}

HttpResponse Service::render(const std::string& body) {
    auto request = readRenderRequest(body);
    if (!request)
        return badRequest(request.error());
    const auto activity = std::find_if(activities_.begin(), activities_.end(),
                                       [&](const Activity& a) { return a.name == request->widget; });
    if (activity == activities_.end())
        return badRequest("widget: '" + request->widget + "' is not one of workout, plan-download");
    std::optional<ActivityPresentation> only;
    if (!request->presentation.empty()) {
        only = activityPresentationNamed(request->presentation);
        if (!only)
            return badRequest("presentation: '" + request->presentation + "' is not one of " +
                              activityPresentationList());
    }
    if (!request->locale.empty() && !Locale::hasData(request->locale))
        return badRequest("locale: no locale data for '" + request->locale + "'");
    layout::SystemAppearance appearance;
    if (!request->appearance.empty()) {
        auto scheme = colorSchemeNamed(request->appearance);
        if (!scheme)
            return badRequest("appearance: '" + request->appearance + "' is not dark or light");
        appearance.colorScheme = *scheme;
    }
    if (!request->textSize.empty()) {
        auto size = dynamicTypeSizeNamed(request->textSize);
        if (!size)
            return badRequest("textSize: '" + request->textSize + "' is not one of " + dynamicTypeSizeList());
        appearance.textSize = *size;
    }
    if (request->format != "svg" && request->format != "png")
        return badRequest("format: '" + request->format + "' is not svg or png");
    if (!request->state)
        return badRequest("state: missing");

    const AnyActivityConfiguration& configuration = activity->configuration;
    // Without attributes, the first sample's: a state can be tried on its own.
    const std::string attributesText = request->attributes.value_or(
        activity->previews.empty() ? std::string("{}") : activity->previews.front().attributesJson);
    auto attributes = configuration.decodeAttributes(attributesText);
    if (!attributes)
        return undecodable("attributes", attributesText, attributes.error());
    auto state = configuration.decodeState(*request->state);
    if (!state)
        return undecodable("state", *request->state, state.error());

    RenderEnvironment environment =
        environmentFor(environment_, request->locale, appearance, layoutDirection_);
    environment.now = Date::now();
    // The request's own thread builds, lays out and draws; the extension's code reads the
    // request's locale and clock as it builds its views.
    const RenderScope scope(environment);
    std::vector<Presentation> presentations;
    for (ActivityPresentation which : allActivityPresentations)
        if (!only || which == *only)
            presentations.push_back(activityPresentation(configuration, *attributes, *state, which));

    std::string out = "{\"widget\":";
    appendJsonString(out, activity->name);
    out += ",\"presentations\":[";
    bool first = true;
    for (const Presentation& presentation : presentations) {
        const std::string_view kind = presentationKindName(presentation.kind);
        auto laidOut = layoutPresentation(presentation, environment);
        if (!laidOut)
            return errorResponse(500, "internal", laidOut.error().message);
        auto drawn = drawPresentation(*laidOut, request->format, 3);
        if (!drawn)
            return errorResponse(500, "internal", drawn.error().message);
        out += first ? "{\"presentation\":" : ",{\"presentation\":";
        first = false;
        appendJsonString(out, kind);
        out += ",\"width\":";
        appendNumber(out, laidOut->size.width);
        out += ",\"height\":";
        appendNumber(out, laidOut->size.height);
        if (request->format == "svg") {
            // Five pictures share one page: each one's ids are its own.
            out += ",\"svg\":";
            appendJsonString(out, render::prefixSvgIds(*drawn, std::string(kind) + "-"));
        } else {
            out += ",\"png\":\"";
            appendBase64(out, *drawn);
            out += '"';
        }
        auto accessibility = auditPresentation(*laidOut, layout::Audits{});
        if (!accessibility)
            return errorResponse(500, "internal", accessibility.error().message);
        out += ",\"accessibility\":[";
        appendAccessibilityJson(out, accessibility->elements);
        out += "],\"findings\":[";
        bool firstFinding = true;
        std::vector<layout::Finding> findings = layout::findLosses(*laidOut);
        findings.insert(findings.end(), accessibility->findings.begin(), accessibility->findings.end());
        for (const layout::Finding& finding : findings) {
            out += firstFinding ? "{\"kind\":" : ",{\"kind\":";
            firstFinding = false;
            appendJsonString(out, layout::findingKindName(finding.kind));
            out += ",\"message\":";
            appendJsonString(out, findingLine(activity->name, kind, {}, {}, finding));
            if (finding.frame) {
                out += ",\"frame\":";
                appendRect(out, *finding.frame);
            }
            out += '}';
        }
        out += "]}";
    }
    out += "]}";
    return {200, std::string(jsonType), std::move(out)};
}

namespace {

// The answer's status follows the verdict: what was taken (applied, unchanged, ended,
// or ignored as older) is 200; a payload after the end conflicts with the activity's
// state; one too large or that does not decode cannot be taken as it is.
int pushStatus(const Outcome& outcome) {
    if (outcome.status != UpdateStatus::rejected)
        return 200;
    const platform::ErrorKind kind = outcome.error->kind;
    if (kind == platform::ErrorKind::ended)
        return 409;
    return kind == platform::ErrorKind::tooLarge ? 413 : 422;
}

// Whether a push is a start that decodes: after an end it begins a new activity.
bool isStart(const AnyActivityConfiguration& activity, std::string_view body) {
    auto envelope = push::readEnvelope(body);
    return envelope && envelope->event == push::Event::start && envelope->contentState &&
           activity.decodeState(*envelope->contentState) &&
           (!envelope->attributes || activity.decodeAttributes(*envelope->attributes));
}

} // namespace

HttpResponse Service::push(Activity& activity, const std::string& body) {
    std::lock_guard lock(pushMutex_);
    const size_t line = ++pushes_;
    ActivityLife& life = *activity.life;
    std::optional<std::string> hint;
    Outcome outcome;
    if (body.size() <= push::maxPayloadBytes && !push::hasEnvelopeKey(body)) {
        // A push is always an envelope: a bare state, which a stream may hold, is not one.
        auto envelope = push::readEnvelope(body);
        outcome = life.reject(line, envelope ? push::payloadError("aps", platform::ErrorKind::keyMissing)
                                             : envelope.error());
        if (activity.configuration.decodeState(body))
            hint = bareStateHint;
    } else {
        if (life.endLine && isStart(activity.configuration, body)) {
            life.restart();
            ++activity.number;
        }
        outcome = life.handle(line, body, body.size());
    }
    const std::string verdict = outcomeJson(outcome);
    std::string out = "{\"widget\":";
    appendJsonString(out, activity.name);
    out += ",\"activity\":" + std::to_string(activity.number) + ',';
    out.append(verdict, 1, verdict.size() - 2);
    if (hint) {
        out += ",\"hint\":";
        appendJsonString(out, *hint);
    }
    out += '}';
    // Published while the lock is held, so the stream has the pushes in their order.
    events_.publish(out);
    return {pushStatus(outcome), std::string(jsonType), std::move(out)};
}

HttpResponse Service::resetActivity(Activity& activity) {
    std::lock_guard lock(pushMutex_);
    activity.life->restart();
    ++activity.number;
    std::string out = "{\"widget\":";
    appendJsonString(out, activity.name);
    out += ",\"activity\":" + std::to_string(activity.number) + ",\"line\":" + std::to_string(++pushes_) +
           ",\"status\":\"reset\"}";
    events_.publish(out);
    return {200, std::string(jsonType), std::move(out)};
}

} // namespace host
