#include "platform/foundation/JsonReader.hpp"
#include "platform/foundation/JsonWriting.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <simdjson.h>

namespace platform {

namespace od = simdjson::ondemand;

const char* errorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::keyMissing:
        return "key missing";
    case ErrorKind::valueNull:
        return "value null";
    case ErrorKind::wrongType:
        return "wrong type";
    case ErrorKind::numberDoesNotFit:
        return "number does not fit";
    case ErrorKind::malformed:
        return "malformed";
    case ErrorKind::tooLarge:
        return "too large";
    case ErrorKind::invalidValue:
        return "invalid value";
    case ErrorKind::notAllowed:
        return "not allowed";
    case ErrorKind::cannotBeEncoded:
        return "cannot be encoded";
    case ErrorKind::ended:
        return "ended";
    }
    return "?";
}

TextPosition textPosition(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    TextPosition position;
    for (size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

// ---- Values ----------------------------------------------------------------------------

std::optional<JsonValue> JsonValue::find(std::string_view key) const {
    if (type() != JsonType::object)
        return std::nullopt;
    std::optional<JsonValue> found;
    for (JsonValue member : children())
        if (member.key() == key)
            found = member;
    return found;
}

bool JsonValue::repeatedLater(const JsonValue& object) const {
    for (uint32_t at = node().end; at < object.node().end; at = nodes_[at].end)
        if (nodes_[at].key == key())
            return true;
    return false;
}

const char* jsonTypeName(JsonType type) {
    switch (type) {
    case JsonType::object:
        return "an object";
    case JsonType::array:
        return "an array";
    case JsonType::number:
        return "a number";
    case JsonType::string:
        return "a string";
    case JsonType::boolean:
        return "a boolean";
    case JsonType::null:
        break;
    }
    return "null";
}

void JsonValue::write(std::string& out) const {
    const JsonNode& n = node();
    switch (n.type) {
    case JsonType::null:
        out += "null";
        return;
    case JsonType::boolean:
        out += n.boolean ? "true" : "false";
        return;
    case JsonType::number:
        out += n.text;
        return;
    case JsonType::string:
        appendJsonString(out, n.text);
        return;
    case JsonType::array:
    case JsonType::object:
        break;
    }
    const bool object = n.type == JsonType::object;
    out += object ? '{' : '[';
    bool first = true;
    for (JsonValue child : children()) {
        if (!first)
            out += ',';
        first = false;
        if (object) {
            appendJsonString(out, child.key());
            out += ':';
        }
        child.write(out);
    }
    out += object ? '}' : ']';
}

// ---- The reader: simdjson's on-demand parser, walked once over the whole text ----------

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `literal` is one JSON number and nothing else.
bool isJsonNumber(std::string_view literal) {
    size_t i = 0;
    const size_t n = literal.size();
    if (i < n && literal[i] == '-')
        ++i;
    if (i >= n || !isDigit(literal[i]))
        return false;
    if (literal[i] == '0')
        ++i;
    else
        while (i < n && isDigit(literal[i]))
            ++i;
    if (i < n && literal[i] == '.') {
        if (++i >= n || !isDigit(literal[i]))
            return false;
        while (i < n && isDigit(literal[i]))
            ++i;
    }
    if (i < n && (literal[i] == 'e' || literal[i] == 'E')) {
        if (++i < n && (literal[i] == '+' || literal[i] == '-'))
            ++i;
        if (i >= n || !isDigit(literal[i]))
            return false;
        while (i < n && isDigit(literal[i]))
            ++i;
    }
    return i == n;
}

std::string_view trimmed(std::string_view token) {
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    return token;
}

class Walk {
  public:
    Walk(std::vector<JsonNode>& nodes, const char* base, size_t size)
        : nodes_(nodes), base_(base), size_(size) {}

    simdjson::error_code root(od::document& document) {
        od::json_type type;
        SIMDJSON_TRY(document.type().get(type));
        const size_t offset = size_t(document.raw_json_token().value_unsafe().data() - base_);
        if (type == od::json_type::object) {
            od::object object;
            SIMDJSON_TRY(document.get_object().get(object));
            SIMDJSON_TRY(objectNode(object, {}, offset, 1));
        } else if (type == od::json_type::array) {
            od::array array;
            SIMDJSON_TRY(document.get_array().get(array));
            SIMDJSON_TRY(arrayNode(array, {}, offset, 1));
        } else {
            SIMDJSON_TRY(scalar(document, type, {}, offset));
            // A number simdjson cannot hold (past 64 bits, past a double) is read from its text,
            // and the document stays where it was: only space may follow the number.
            if (type == od::json_type::number) {
                const size_t end = offset + nodes_[0].text.size();
                const std::string_view rest(base_ + end, size_ - end);
                return rest.find_first_not_of(" \t\r\n") == std::string_view::npos
                           ? simdjson::SUCCESS
                           : simdjson::TRAILING_CONTENT;
            }
        }
        // Nothing may follow the value.
        const char* after = nullptr;
        if (document.current_location().get(after) == simdjson::SUCCESS)
            return simdjson::TRAILING_CONTENT;
        return simdjson::SUCCESS;
    }

  private:
    simdjson::error_code value(od::value value, std::string_view key, size_t depth) {
        od::json_type type;
        SIMDJSON_TRY(value.type().get(type));
        const size_t offset = size_t(value.raw_json_token().data() - base_);
        if (type == od::json_type::object) {
            od::object object;
            SIMDJSON_TRY(value.get_object().get(object));
            return objectNode(object, key, offset, depth);
        }
        if (type == od::json_type::array) {
            od::array array;
            SIMDJSON_TRY(value.get_array().get(array));
            return arrayNode(array, key, offset, depth);
        }
        return scalar(value, type, key, offset);
    }

    uint32_t open(JsonType type, std::string_view key, size_t offset) {
        JsonNode& node = nodes_.emplace_back();
        node.type = type;
        node.key = key;
        node.offset = uint32_t(offset); // simdjson reads no text of 4 GiB or more
        return uint32_t(nodes_.size() - 1);
    }

    simdjson::error_code objectNode(od::object& object, std::string_view key, size_t offset, size_t depth) {
        if (depth > maxJsonDepth)
            return simdjson::DEPTH_ERROR;
        const uint32_t index = open(JsonType::object, key, offset);
        for (auto field : object) {
            od::field member;
            SIMDJSON_TRY(std::move(field).get(member));
            // The key's opening quote: unescaping moves past it.
            const auto keyOffset = uint32_t(member.key().raw() - 1 - base_);
            std::string_view name;
            SIMDJSON_TRY(member.unescaped_key().get(name));
            const size_t memberIndex = nodes_.size();
            SIMDJSON_TRY(value(member.value(), name, depth + 1));
            nodes_[memberIndex].keyOffset = keyOffset;
        }
        nodes_[index].end = uint32_t(nodes_.size());
        return simdjson::SUCCESS;
    }

    simdjson::error_code arrayNode(od::array& array, std::string_view key, size_t offset, size_t depth) {
        if (depth > maxJsonDepth)
            return simdjson::DEPTH_ERROR;
        const uint32_t index = open(JsonType::array, key, offset);
        for (auto element : array) {
            od::value item;
            SIMDJSON_TRY(element.get(item));
            SIMDJSON_TRY(value(item, {}, depth + 1));
        }
        nodes_[index].end = uint32_t(nodes_.size());
        return simdjson::SUCCESS;
    }

    // A scalar of a document or of a value: both answer the same questions.
    template <class Source>
    simdjson::error_code scalar(Source& source, od::json_type type, std::string_view key, size_t offset) {
        const uint32_t index = open(JsonType::null, key, offset);
        JsonNode& node = nodes_[index];
        node.end = index + 1;
        switch (type) {
        case od::json_type::string:
            node.type = JsonType::string;
            return source.get_string().get(node.text);
        case od::json_type::boolean:
            node.type = JsonType::boolean;
            return source.get_bool().get(node.boolean);
        case od::json_type::null: {
            bool isNull = false;
            SIMDJSON_TRY(source.is_null().get(isNull));
            return isNull ? simdjson::SUCCESS : simdjson::INCORRECT_TYPE;
        }
        case od::json_type::number:
            node.type = JsonType::number;
            node.text = trimmed(source.raw_json_token());
            return number(source, node);
        default:
            return simdjson::TAPE_ERROR;
        }
    }

    template <class Source> simdjson::error_code number(Source& source, JsonNode& node) {
        const bool whole = node.text.find_first_of(".eE") == std::string_view::npos;
        od::number number;
        if (source.get_number().get(number) == simdjson::SUCCESS) {
            switch (number.get_number_type()) {
            case od::number_type::signed_integer:
                node.form = NumberForm::integer;
                node.int64 = number.get_int64();
                return simdjson::SUCCESS;
            case od::number_type::unsigned_integer:
                node.form = NumberForm::largeInteger;
                node.uint64 = number.get_uint64();
                return simdjson::SUCCESS;
            case od::number_type::floating_point_number:
                break;
            }
            node.form = whole ? NumberForm::hugeInteger : NumberForm::fraction;
            // Past 19 digits simdjson's value of a number is not always the nearest double.
            node.float64 = node.text.size() > 19 ? std::strtod(std::string(node.text).c_str(), nullptr)
                                                 : number.get_double();
            return simdjson::SUCCESS;
        }
        // simdjson keeps no integer beyond 64 bits and no literal beyond a double, but
        // they are valid JSON: read them here, correctly rounded.
        if (!isJsonNumber(node.text))
            return simdjson::NUMBER_ERROR;
        node.float64 = std::strtod(std::string(node.text).c_str(), nullptr);
        node.form = whole                      ? NumberForm::hugeInteger
                    : std::isinf(node.float64) ? NumberForm::beyondDouble
                                               : NumberForm::fraction;
        return simdjson::SUCCESS;
    }

    std::vector<JsonNode>& nodes_;
    const char* base_;
    size_t size_; // of the text, without the padding after it
};

// Whether the text may write a whole "-0" outside a string: a "-0" after a place a
// value starts and before a place it ends.
bool mayWriteNegativeZero(std::string_view text) {
    for (size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
        const char after = at + 2 < text.size() ? text[at + 2] : ' ';
        if (after != '.' && after != 'e' && after != 'E' && !isDigit(after))
            return true;
    }
    return false;
}

// What a thread's reader may keep between texts; one large text does not hold its
// memory for the thread's lifetime.
constexpr size_t keptCapacity = size_t(1) << 20;

} // namespace

namespace json_detail {

struct Reader {
    od::parser parser;
    // Its depth limit (simdjson's default) is at most ours: a deeper text falls to the walk.
    simdjson::dom::parser dom;
    simdjson::dom::element domRoot;
    std::string padded;
    std::vector<JsonNode> nodes;
    bool inUse = false;

    Reader() {
        // The walk counts levels itself; the parser must not stop it first.
        [[maybe_unused]] const auto error = parser.allocate(simdjson::SIMDJSON_PADDING, maxJsonDepth + 2);
    }

    void release() {
        inUse = false;
        if (parser.capacity() > keptCapacity || dom.capacity() > keptCapacity ||
            padded.capacity() > keptCapacity || nodes.capacity() * sizeof(JsonNode) > keptCapacity)
            [[unlikely]]
            shrink();
    }

    [[gnu::noinline]] void shrink() {
        if (parser.capacity() > keptCapacity) {
            parser = od::parser();
            [[maybe_unused]] const auto error = parser.allocate(simdjson::SIMDJSON_PADDING, maxJsonDepth + 2);
        }
        if (dom.capacity() > keptCapacity)
            dom = simdjson::dom::parser();
        if (padded.capacity() > keptCapacity)
            std::string().swap(padded);
        if (nodes.capacity() * sizeof(JsonNode) > keptCapacity)
            std::vector<JsonNode>().swap(nodes);
    }
};

namespace {
Reader& threadReader() {
    thread_local Reader reader;
    return reader;
}
} // namespace

namespace {
// A reader for a read made while another of the thread's reads lives, out of line:
// it is rare, and a reader's construction would swell every lease.
[[gnu::noinline]] std::unique_ptr<Reader> newReader() {
    return std::make_unique<Reader>();
}
} // namespace

ReaderLease::ReaderLease() : reader_(&threadReader()) {
    if (reader_->inUse) [[unlikely]] {
        own_ = newReader();
        reader_ = own_.get();
    }
    reader_->inUse = true;
}

ReaderLease::~ReaderLease() {
    reader_->release();
}

// Each member is matched with the key after the last one matched first: a record's
// members usually come in the order its keys are read. A later occurrence of a key
// overwrites an earlier one, so the last counts.
void readFields(JsonValue object, const KeyList& keys, JsonScalar* fields, uint64_t& found) {
    size_t next = 0;
    for (const JsonValue member : object.children()) {
        const JsonNode& node = member.node();
        if (const size_t i = keys.find(node.key, next); i < keys.count) {
            JsonScalar& field = fields[i];
            field.type = node.type;
            field.form = node.form;
            field.text = node.text;
            field.uint64 = node.uint64; // the value's bits, whichever it is
            found |= uint64_t(1) << i;
            next = i + 1;
        }
    }
}

} // namespace json_detail

namespace {
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
} // namespace

JsonDocument::JsonDocument(std::string_view text) : text_(text) {
    // A byte-order mark is no part of a JSON text, though simdjson would skip one.
    if (text.starts_with(byteOrderMark)) {
        error_ = SyntaxError{0, "byte-order mark before the JSON text"};
        return;
    }
    reader_->nodes.clear();
    std::string& padded = reader_->padded;
    padded.assign(text);
    padded.append(simdjson::SIMDJSON_PADDING, ' ');
    od::document document;
    simdjson::error_code code =
        reader_->parser.iterate(padded.data(), text.size(), padded.size()).get(document);
    if (code == simdjson::SUCCESS)
        code = Walk(reader_->nodes, padded.data(), text.size()).root(document);
    if (code == simdjson::SUCCESS)
        return;
    // Refused: the plain scan says where and why.
    if (auto mistake = findSyntaxError(text))
        error_ = std::move(mistake);
    else
        error_ = SyntaxError{0, simdjson::error_message(code)};
}

JsonFieldRead::JsonFieldRead(std::string_view text) : text_(text) {
    // The parser copies the text into padded room of its own.
    parsed_ = !text.starts_with(byteOrderMark) &&
              reader_->dom.parse(text.data(), text.size()).get(reader_->domRoot) == simdjson::SUCCESS;
}

bool JsonFieldRead::readFields(const json_detail::KeyList& keys, JsonScalar* fields, uint64_t& found) const {
    simdjson::dom::object object;
    if (reader_->domRoot.get_object().get(object) != simdjson::SUCCESS)
        return false;
    size_t next = 0;
    bool zero = false;
    uint64_t seen = 0;
    for (const simdjson::dom::key_value_pair member : object) {
        const size_t i = keys.find(member.key, next);
        if (i == keys.count)
            continue;
        JsonScalar& field = fields[i];
        field.text = {};
        seen |= uint64_t(1) << i;
        next = i + 1;
        // The forms the walk gives the numbers the parser accepts.
        switch (member.value.type()) {
        case simdjson::dom::element_type::OBJECT:
            field.type = JsonType::object;
            break;
        case simdjson::dom::element_type::ARRAY:
            field.type = JsonType::array;
            break;
        case simdjson::dom::element_type::INT64:
            field.type = JsonType::number;
            field.form = NumberForm::integer;
            field.int64 = member.value.get_int64().value_unsafe();
            zero = zero || field.int64 == 0;
            break;
        case simdjson::dom::element_type::UINT64:
            field.type = JsonType::number;
            field.form = NumberForm::largeInteger;
            field.uint64 = member.value.get_uint64().value_unsafe();
            break;
        case simdjson::dom::element_type::DOUBLE:
            field.type = JsonType::number;
            field.form = NumberForm::fraction;
            field.float64 = member.value.get_double().value_unsafe();
            break;
        case simdjson::dom::element_type::STRING:
            field.type = JsonType::string;
            field.text = member.value.get_string().value_unsafe();
            break;
        case simdjson::dom::element_type::BOOL:
            field.type = JsonType::boolean;
            field.boolean = member.value.get_bool().value_unsafe();
            break;
        case simdjson::dom::element_type::NULL_VALUE:
            field.type = JsonType::null;
            break;
        }
    }
    found |= seen;
    return !zero || !mayWriteNegativeZero(text_);
}

JsonValue JsonDocument::root() const {
    return {reader_->nodes.data(), 0};
}

std::string_view JsonDocument::raw(JsonValue value) const {
    // The text is valid JSON: brackets are matched outside strings, and a scalar ends
    // where a structural character or a space does.
    const size_t start = value.offset();
    size_t i = start, depth = 0;
    bool inString = false;
    for (; i < text_.size(); ++i) {
        const char c = text_[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (depth == 0)
                    return text_.substr(start, i + 1 - start);
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) // the close of the container a scalar stands in
                break;
            if (--depth == 0)
                return text_.substr(start, i + 1 - start);
        } else if (depth == 0 && (c == ',' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            break;
        }
    }
    return text_.substr(start, i - start);
}

namespace json_detail {
size_t threadReaderCapacity() {
    const Reader& reader = threadReader();
    return std::max({reader.parser.capacity(), reader.dom.capacity(), reader.padded.capacity(),
                     reader.nodes.capacity() * sizeof(JsonNode)});
}
} // namespace json_detail

// ---- The plain scan: where a refused text goes wrong ------------------------------------

namespace {

const char* const controlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                      "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                      "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                      "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

class Scan {
    // What the scan expects next.
    enum class Want { value, valueOrClose, keyOrClose, key, colon, commaOrClose, end };

  public:
    explicit Scan(std::string_view text) : t_(text) {}

    std::optional<SyntaxError> run() {
        std::vector<char> open; // the brackets not yet closed
        Want want = Want::value;
        for (;;) {
            skipSpace();
            const size_t start = i_;
            const Token token = next();
            const bool inObject = !open.empty() && open.back() == '{';
            const char* expected = nullptr;
            switch (want) {
            case Want::value:
            case Want::valueOrClose:
                expected = "'[', '{', or a literal";
                break;
            case Want::keyOrClose:
            case Want::key:
                expected = "string literal";
                break;
            case Want::colon:
                expected = "':'";
                break;
            case Want::commaOrClose:
                expected = inObject ? "'}'" : "']'";
                break;
            case Want::end:
                expected = "end of input";
                break;
            }
            if (token == Token::invalid) {
                const bool atValue = want == Want::value || want == Want::valueOrClose;
                return SyntaxError{lexOffset_, atValue ? lexReason_ : lexReason_ + "; expected " + expected};
            }
            auto unexpected = [&] {
                return SyntaxError{start, "unexpected " + tokenName(token) + "; expected " + expected};
            };
            const bool isValue = token == Token::string || token == Token::number ||
                                 token == Token::literal || token == Token::openArray ||
                                 token == Token::openObject;
            switch (want) {
            case Want::value:
            case Want::valueOrClose:
                if (want == Want::valueOrClose && token == Token::closeArray) {
                    open.pop_back();
                    want = afterValue(open);
                    continue;
                }
                if (!isValue)
                    return unexpected();
                if (token == Token::openArray || token == Token::openObject) {
                    if (open.size() >= maxJsonDepth)
                        return SyntaxError{start,
                                           "nesting deeper than " + std::to_string(maxJsonDepth) + " levels"};
                    open.push_back(token == Token::openArray ? '[' : '{');
                    want = token == Token::openArray ? Want::valueOrClose : Want::keyOrClose;
                } else {
                    want = afterValue(open);
                }
                break;
            case Want::keyOrClose:
            case Want::key:
                if (want == Want::keyOrClose && token == Token::closeObject) {
                    open.pop_back();
                    want = afterValue(open);
                    continue;
                }
                if (token != Token::string)
                    return unexpected();
                want = Want::colon;
                break;
            case Want::colon:
                if (token != Token::colon)
                    return unexpected();
                want = Want::value;
                break;
            case Want::commaOrClose:
                if (token == Token::comma) {
                    want = inObject ? Want::key : Want::value;
                } else if (token == (inObject ? Token::closeObject : Token::closeArray)) {
                    open.pop_back();
                    want = afterValue(open);
                } else {
                    return unexpected();
                }
                break;
            case Want::end:
                if (token != Token::endOfInput)
                    return unexpected();
                return std::nullopt;
            }
        }
    }

  private:
    enum class Token {
        openArray,
        closeArray,
        openObject,
        closeObject,
        colon,
        comma,
        string,
        number,
        literal,
        endOfInput,
        invalid
    };

    static Want afterValue(const std::vector<char>& open) {
        return open.empty() ? Want::end : Want::commaOrClose;
    }

    std::string tokenName(Token token) const {
        switch (token) {
        case Token::openArray:
            return "'['";
        case Token::closeArray:
            return "']'";
        case Token::openObject:
            return "'{'";
        case Token::closeObject:
            return "'}'";
        case Token::colon:
            return "':'";
        case Token::comma:
            return "','";
        case Token::string:
            return "string literal";
        case Token::number:
            return "number literal";
        case Token::literal:
            return "literal";
        case Token::endOfInput:
            return "end of input";
        case Token::invalid:
            break;
        }
        return "input";
    }

    void skipSpace() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }

    Token fail(size_t offset, std::string reason) {
        lexOffset_ = offset;
        lexReason_ = std::move(reason);
        return Token::invalid;
    }

    char at(size_t i) const { return i < t_.size() ? t_[i] : '\0'; }

    Token next() {
        if (i_ >= t_.size())
            return Token::endOfInput;
        const char c = t_[i_];
        switch (c) {
        case '[':
            return ++i_, Token::openArray;
        case ']':
            return ++i_, Token::closeArray;
        case '{':
            return ++i_, Token::openObject;
        case '}':
            return ++i_, Token::closeObject;
        case ':':
            return ++i_, Token::colon;
        case ',':
            return ++i_, Token::comma;
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            if (c == '-' || isDigit(c))
                return number();
            return fail(i_, "invalid literal");
        }
    }

    Token literal(std::string_view word) {
        for (size_t k = 0; k < word.size(); ++k)
            if (at(i_ + k) != word[k])
                return fail(i_ + k, "invalid literal");
        i_ += word.size();
        return Token::literal;
    }

    Token number() {
        if (at(i_) == '-' && !isDigit(at(++i_)))
            return fail(i_, "invalid number; expected digit after '-'");
        if (at(i_) == '0')
            ++i_;
        else
            while (isDigit(at(i_)))
                ++i_;
        if (at(i_) == '.') {
            if (!isDigit(at(++i_)))
                return fail(i_, "invalid number; expected digit after '.'");
            while (isDigit(at(i_)))
                ++i_;
        }
        if (at(i_) == 'e' || at(i_) == 'E') {
            const char sign = at(++i_);
            if (sign == '+' || sign == '-') {
                if (!isDigit(at(++i_)))
                    return fail(i_, "invalid number; expected digit after exponent sign");
            } else if (!isDigit(sign)) {
                return fail(i_, "invalid number; expected '+', '-', or digit after exponent");
            }
            while (isDigit(at(i_)))
                ++i_;
        }
        return Token::number;
    }

    // Four hex digits at i, or none.
    std::optional<unsigned> hex4(size_t i) const {
        unsigned value = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = at(i + k);
            const int digit = isDigit(c)               ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (digit < 0)
                return std::nullopt;
            value = value << 4 | unsigned(digit);
        }
        return value;
    }

    Token string() {
        ++i_; // the opening quote
        for (;;) {
            if (i_ >= t_.size())
                return fail(i_, "invalid string: missing closing quote");
            const auto c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') {
                ++i_;
                return Token::string;
            }
            if (c < 0x20) {
                static const char hex[] = "0123456789ABCDEF";
                std::string reason = "invalid string: control character U+00";
                reason += hex[c >> 4];
                reason += hex[c & 0xF];
                reason += std::string(" (") + controlNames[c] + ") must be escaped to \\u00" + hex[c >> 4] +
                          hex[c & 0xF];
                static constexpr std::array<std::pair<unsigned char, const char*>, 5> shortEscapes = {
                    {{'\b', "\\b"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\f', "\\f"}, {'\r', "\\r"}}};
                for (const auto& [byte, escape] : shortEscapes)
                    if (byte == c)
                        reason += std::string(" or ") + escape;
                return fail(i_, reason);
            }
            if (c == '\\') {
                if (auto failed = escape())
                    return *failed;
                continue;
            }
            if (c >= 0x80) {
                if (auto failed = utf8())
                    return *failed;
                continue;
            }
            ++i_;
        }
    }

    std::optional<Token> escape() {
        const char e = at(i_ + 1);
        if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            i_ += 2;
            return std::nullopt;
        }
        if (e != 'u')
            return fail(i_ + 1, "invalid string: forbidden character after backslash");
        const auto unit = hex4(i_ + 2);
        if (!unit)
            return fail(i_ + 2, "invalid string: '\\u' must be followed by 4 hex digits");
        if (*unit >= 0xDC00 && *unit <= 0xDFFF)
            return fail(i_ + 5, "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
        i_ += 6;
        if (*unit < 0xD800 || *unit > 0xDBFF)
            return std::nullopt;
        const char* const unpaired =
            "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
        if (at(i_) != '\\' || at(i_ + 1) != 'u')
            return fail(i_, unpaired);
        const auto low = hex4(i_ + 2);
        if (!low)
            return fail(i_ + 2, "invalid string: '\\u' must be followed by 4 hex digits");
        if (*low < 0xDC00 || *low > 0xDFFF)
            return fail(i_ + 5, unpaired);
        i_ += 6;
        return std::nullopt;
    }

    // One UTF-8 sequence of more than one byte, as RFC 3629 allows them.
    std::optional<Token> utf8() {
        const auto byte = [this](size_t k) { return static_cast<unsigned char>(at(i_ + k)); };
        const unsigned char lead = byte(0);
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return fail(i_, "invalid string: ill-formed UTF-8 byte");
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char b = byte(k);
            const bool fits = k == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
            if (!fits || i_ + k >= t_.size())
                return fail(i_ + k, "invalid string: ill-formed UTF-8 byte");
        }
        i_ += length;
        return std::nullopt;
    }

    std::string_view t_;
    size_t i_ = 0;
    size_t lexOffset_ = 0;
    std::string lexReason_;
};

} // namespace

std::optional<SyntaxError> findSyntaxError(std::string_view text) {
    if (text.starts_with(byteOrderMark))
        return SyntaxError{0, "byte-order mark before the JSON text"};
    // A NUL byte can stand nowhere in a JSON text; say so plainly.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        return SyntaxError{nul, "NUL byte"};
    return Scan(text).run();
}

} // namespace platform
