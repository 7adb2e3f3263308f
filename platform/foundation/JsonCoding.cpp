#include "platform/foundation/JsonCoding.hpp"
#include "platform/foundation/JsonWriting.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace platform {

// ---- Failures ---------------------------------------------------------------------

TextPosition textPosition(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    TextPosition position;
    for (size_t i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

const char* kindName(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::keyMissing:
        return "key missing";
    case DecodingError::Kind::valueNull:
        return "value null";
    case DecodingError::Kind::wrongType:
        return "wrong type";
    case DecodingError::Kind::numberDoesNotFit:
        return "number does not fit";
    case DecodingError::Kind::malformed:
        return "malformed JSON";
    }
    return "?";
}

std::string DecodingError::describe() const {
    if (kind == Kind::malformed)
        return "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
               ": " + detail;
    std::string text;
    if (!key.empty()) {
        // The key as JSON writes it, so control characters stay visible.
        appendJsonString(text, key);
        text += ": ";
    }
    text += kindName(kind);
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

std::string EncodingError::describe() const {
    std::string quoted;
    appendJsonString(quoted, key);
    return quoted + ": cannot be encoded" + (detail.empty() ? "" : " (" + detail + ")");
}

namespace {

DecodingError keyError(DecodingError::Kind kind, std::string_view key, std::string detail = {}) {
    DecodingError e;
    e.kind = kind;
    e.key = std::string(key);
    e.codingPath = {e.key};
    e.detail = std::move(detail);
    return e;
}

std::string shortNumber(double value) {
    std::string out;
    if (std::isfinite(value)) {
        appendJsonDouble(out, value);
    } else {
        out = value > 0 ? "infinity" : "-infinity";
    }
    return out;
}

// Why a number that is valid JSON does not fit a whole-number field. simdjson keeps
// every whole literal as an integer or refuses it, so its doubles were written with
// a fraction or an exponent; the complete reader also makes doubles of whole
// literals beyond 64 bits, and those just below the range round to -2^63.
// `written` is the literal as the text has it, if known: a number rounded to a double
// may look like another (-9223372036854775809 reads as -9.223372036854776e+18).
std::string doubleDoesNotFit(double value, bool fromWholeLiteral, const std::string& written) {
    const std::string number = written.empty() ? shortNumber(value) : written;
    if (std::trunc(value) != value)
        return number + " is not a whole number";
    if (value >= 9223372036854775808.0 || value < -9223372036854775808.0 ||
        (fromWholeLiteral && value == -9223372036854775808.0))
        return number + " is outside the 64-bit range";
    return number + " is written with a fraction or an exponent";
}

// ---- Positions in the text ------------------------------------------------------------

void locate(std::string_view text, size_t offset, DecodingError& e) {
    const TextPosition position = textPosition(text, offset);
    e.line = position.line;
    e.column = position.column;
}

DecodingError malformedAt(std::string_view text, size_t offset, std::string reason) {
    DecodingError e;
    e.kind = DecodingError::Kind::malformed;
    e.detail = std::move(reason);
    locate(text, offset, e);
    return e;
}

// The offset of the opening bracket that goes one level too deep, if any. Brackets
// inside strings do not count; the text is valid JSON or about to be rejected anyway.
std::optional<size_t> tooDeepAt(std::string_view text) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxJsonDepth)
                return i;
        } else if (c == ']' || c == '}') {
            if (depth)
                --depth;
        }
    }
    return std::nullopt;
}

unsigned hexValue(std::string_view hex) {
    unsigned value = 0;
    for (char c : hex) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= unsigned(c - 'A' + 10);
    }
    return value;
}

// The readers turn an unpaired surrogate escape into bytes that are not UTF-8;
// such a text names no Unicode string, so it is rejected. Every backslash of a
// valid JSON text stands inside a string, so a plain scan finds every escape.
std::optional<DecodingError> loneSurrogate(std::string_view text) {
    for (size_t i = text.find('\\'); i != std::string_view::npos && i + 1 < text.size();
         i = text.find('\\', i)) {
        if (text[i + 1] != 'u' || i + 6 > text.size()) {
            i += 2;
            continue;
        }
        const unsigned unit = hexValue(text.substr(i + 2, 4));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const bool paired = i + 12 <= text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                                hexValue(text.substr(i + 8, 4)) >= 0xDC00 &&
                                hexValue(text.substr(i + 8, 4)) <= 0xDFFF;
            if (!paired)
                return malformedAt(text, i, "lone surrogate escape \\u" + std::string(text.substr(i + 2, 4)));
            i += 12;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return malformedAt(text, i, "lone surrogate escape \\u" + std::string(text.substr(i + 2, 4)));
        } else {
            i += 6;
        }
    }
    return std::nullopt;
}

// ---- Numbers the readers cannot keep ---------------------------------------------
// A literal beyond the range of a double (1e400) is valid JSON, but both readers
// refuse the whole text for it, and both read "-0" as the integer 0. The scan finds
// such literals; a top-level key whose last value is one gets that value as the
// record should see it, and an overflowing literal elsewhere is never looked at.

struct NumberScan {
    std::string readable; // the text with each overflowing literal blanked to null, if any
    std::vector<std::pair<std::string, json_detail::FieldValue>> topLevel;
    std::string_view literal; // the last value of the key asked for, as written, when it is a number
};

bool isNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Only whole values of valid JSON are scanned: a text the readers refuse for other
// reasons gets their error, whatever the scan makes of it.
NumberScan scanNumbers(std::string_view text, std::string_view literalOf = {}) {
    NumberScan scan;
    size_t depth = 0;
    bool rootIsObject = false, expectValue = false;
    std::string_view key;
    auto setTopLevel = [&](std::optional<json_detail::FieldValue> value, std::string_view literal = {}) {
        std::string name;
        if (key.find('\\') == std::string_view::npos) {
            name = std::string(key.substr(1, key.size() - 2));
        } else {
            try {
                name = nlohmann::json::parse(key).get<std::string>();
            } catch (const nlohmann::json::exception&) {
                return;
            }
        }
        std::erase_if(scan.topLevel, [&](const auto& entry) { return entry.first == name; });
        if (!literalOf.empty() && name == literalOf)
            scan.literal = literal;
        if (value)
            scan.topLevel.emplace_back(std::move(name), *value);
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const bool topLevelValue = depth == 1 && rootIsObject && expectValue;
        if (c == '"') {
            const size_t start = i++;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            ++i;
            if (depth == 1 && rootIsObject && !expectValue)
                key = text.substr(start, std::min(i, text.size()) - start);
            else if (topLevelValue)
                setTopLevel(std::nullopt);
            expectValue = false;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t start = i;
            while (i < text.size() && isNumberByte(text[i]))
                ++i;
            const std::string_view literal = text.substr(start, i - start);
            std::optional<json_detail::FieldValue> special;
            if (literal == "-0") {
                special.emplace();
                special->type = json_detail::FieldValue::Type::float64OfWholeLiteral;
                special->float64 = -0.0;
            } else if (literal.size() >= 5 &&
                       (literal.find_first_of("eE") != std::string_view::npos || literal.size() > 300)) {
                const double value = std::strtod(std::string(literal).c_str(), nullptr);
                if (std::isinf(value)) {
                    if (scan.readable.empty())
                        scan.readable = std::string(text);
                    scan.readable.replace(start, literal.size(),
                                          "null" + std::string(literal.size() - 4, ' '));
                    special.emplace();
                    special->type = json_detail::FieldValue::Type::float64;
                    special->float64 = value;
                }
            }
            if (topLevelValue)
                setTopLevel(special, literal);
            expectValue = false;
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            if (depth == 0)
                rootIsObject = c == '{';
            if (topLevelValue)
                setTopLevel(std::nullopt);
            ++depth;
            expectValue = false;
            break;
        case '}':
        case ']':
            if (depth)
                --depth;
            break;
        case ':':
            expectValue = depth == 1;
            break;
        case 't':
        case 'f':
        case 'n':
            if (topLevelValue)
                setTopLevel(std::nullopt);
            expectValue = false;
            while (i + 1 < text.size() && text[i + 1] >= 'a' && text[i + 1] <= 'z')
                ++i;
            break;
        default:
            break;
        }
        ++i;
    }
    return scan;
}

// A literal for a message: numbers past a line's worth of digits are cut, and say so.
std::string quotedLiteral(std::string_view literal) {
    constexpr size_t longest = 40;
    if (literal.size() <= longest)
        return std::string(literal);
    return std::string(literal.substr(0, longest)) + "\u2026 (" + std::to_string(literal.size()) +
           " characters)";
}

// ---- The fast reader: simdjson ---------------------------------------------------

const char* simdjsonTypeName(simdjson::dom::element_type type) {
    using T = simdjson::dom::element_type;
    switch (type) {
    case T::ARRAY:
        return "an array";
    case T::OBJECT:
        return "an object";
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE:
        return "a number";
    case T::STRING:
        return "a string";
    case T::BOOL:
        return "a boolean";
    case T::NULL_VALUE:
        return "null";
    }
    return "a value";
}

// The index of the record's key that equals a field's key, or count. Records read
// keys in the order in which our writer and most others write them, so the caller
// tries the key after the one matched last before this searches them all.
inline size_t findKey(const json_detail::KeyList& keys, const char* key, size_t size) {
    size_t i = 0;
    while (i < keys.count && !keys.prints[i].matches(key, size, &keys.names[i]))
        ++i;
    return i;
}

class SimdjsonRoot final : public json_detail::RootView {
  public:
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    std::string_view text; // the text parsed

    // The constructor's argument is the largest text, not the depth: set the depth
    // here, and every later growth of the parser keeps it.
    SimdjsonRoot() {
        // Should this fail, the first parse allocates again and reports it.
        [[maybe_unused]] const auto error =
            parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, maxJsonDepth);
    }

    // One walk over the fields, whatever their number: a later occurrence of a key
    // overwrites an earlier one, so the last counts. The walk reads the parse's tape
    // itself (one word per value, two for a number; a container's opening word holds
    // the index just past its close), which spares the element and iterator layers
    // their repeated type checks.
    const char* readFields(json_detail::KeyList keys, json_detail::FieldValue* values) const override {
        using Type = json_detail::FieldValue::Type;
        const uint64_t* tape = parser.doc.tape.get();
        const uint8_t* strings = parser.doc.string_buf.get();
        if (tapeType(tape[rootIndex]) != '{')
            return simdjsonTypeName(root.type());
        json_detail::FieldValue ignored; // the value of a key the record does not read
        size_t next = 0;
        const uint64_t* at = tape + rootIndex + 1;
        const uint64_t* const close = tape + uint32_t(tape[rootIndex]) - 1;
        while (at < close) {
            const uint8_t* const keyAt = strings + (at[0] & simdjson::internal::JSON_VALUE_MASK);
            uint32_t keySize;
            std::memcpy(&keySize, keyAt, sizeof keySize);
            const char* const key = reinterpret_cast<const char*>(keyAt + sizeof keySize);
            json_detail::FieldValue* v;
            // Past the last key, next names the print that matches none.
            if (keys.prints[next].matches(key, keySize, &keys.names[next])) [[likely]] {
                v = &values[next++];
            } else if (const size_t i = findKey(keys, key, keySize); i < keys.count) {
                v = &values[i];
                next = i + 1;
            } else {
                v = &ignored;
            }
            const uint64_t word = at[1];
            const char type = tapeType(word);
            // The common types first, by plain compares rather than a jump table.
            if (type == '"') {
                v->type = Type::string;
                v->text = tapeString(strings, word);
                at += 2;
            } else if (type == 'l') {
                v->type = Type::int64;
                v->int64 = int64_t(at[2]);
                at += 3;
            } else if (type == 'd') {
                v->type = Type::float64;
                std::memcpy(&v->float64, &at[2], sizeof(double));
                at += 3;
            } else {
                switch (type) {
                case 'u':
                    v->type = Type::uint64;
                    v->uint64 = at[2];
                    at += 3;
                    break;
                case 't':
                case 'f':
                    v->type = Type::boolean;
                    v->boolean = type == 't';
                    at += 2;
                    break;
                case '[':
                case '{':
                    v->type = type == '[' ? Type::array : Type::object;
                    at = tape + uint32_t(word);
                    break;
                default:
                    v->type = Type::null;
                    at += 2;
                    break;
                }
            }
        }
        return nullptr;
    }

    // simdjson reads "-0" as the integer 0; the scan says which top-level keys have it.
    bool negativeZero(std::string_view key) const override {
        if (text.find("-0") == std::string_view::npos)
            return false;
        for (const auto& [name, value] : scanNumbers(text).topLevel)
            if (name == key)
                return value.type == json_detail::FieldValue::Type::float64OfWholeLiteral &&
                       std::signbit(value.float64);
        return false;
    }

    std::string numberAsWritten(std::string_view key) const override {
        return quotedLiteral(scanNumbers(text, key).literal);
    }

  private:
    static constexpr size_t rootIndex = 1; // the tape's first word says how long it is
    static char tapeType(uint64_t word) { return char(word >> 56); }
    // A string's bytes, after their 32-bit length, in the parse's string buffer.
    static std::string_view tapeString(const uint8_t* strings, uint64_t word) {
        const uint8_t* at = strings + (word & simdjson::internal::JSON_VALUE_MASK);
        uint32_t size;
        std::memcpy(&size, at, sizeof size);
        return {reinterpret_cast<const char*>(at + sizeof size), size};
    }
};

// ---- The complete reader: nlohmann/json -------------------------------------------
// Used where simdjson refuses a valid text (integer literals beyond 64 bits) and to
// say where a malformed text goes wrong. It reads doubles with the C library's
// correctly rounded strtod and keeps every integer that fits 64 bits exact.

const char* nlohmannTypeName(const nlohmann::json& v) {
    if (v.is_object())
        return "an object";
    if (v.is_array())
        return "an array";
    if (v.is_number())
        return "a number";
    if (v.is_string())
        return "a string";
    if (v.is_boolean())
        return "a boolean";
    return "null";
}

json_detail::FieldValue nlohmannField(const nlohmann::json& value) {
    using Type = json_detail::FieldValue::Type;
    json_detail::FieldValue v;
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u <= uint64_t(INT64_MAX)) {
            v.type = Type::int64;
            v.int64 = int64_t(u);
        } else {
            v.type = Type::uint64;
            v.uint64 = u;
        }
    } else if (value.is_number_integer()) {
        v.type = Type::int64;
        v.int64 = value.get<int64_t>();
    } else if (value.is_number_float()) {
        // Integer literals beyond 64 bits arrive here as doubles too.
        v.type = Type::float64OfWholeLiteral;
        v.float64 = value.get<double>();
    } else if (value.is_string()) {
        v.type = Type::string;
        v.text = value.get_ref<const std::string&>();
    } else if (value.is_boolean()) {
        v.type = Type::boolean;
        v.boolean = value.get<bool>();
    } else if (value.is_array()) {
        v.type = Type::array;
    } else if (value.is_object()) {
        v.type = Type::object;
    } else {
        v.type = Type::null;
    }
    return v;
}

class NlohmannRoot final : public json_detail::RootView {
  public:
    nlohmann::json document;
    std::string_view text; // the text parsed

    // Its objects keep the last occurrence of a key, as the fast reader does.
    const char* readFields(json_detail::KeyList keys, json_detail::FieldValue* values) const override {
        if (!document.is_object())
            return nlohmannTypeName(document);
        for (size_t i = 0; i < keys.count; ++i)
            if (const auto found = document.find(std::string(keys.names[i])); found != document.end())
                values[i] = nlohmannField(*found);
        return nullptr;
    }
    std::string numberAsWritten(std::string_view key) const override {
        return quotedLiteral(scanNumbers(text, key).literal);
    }
};

// Another reader's view with the fields the number scan found put right.
class AmendedRoot final : public json_detail::RootView {
  public:
    const json_detail::RootView* inner = nullptr;
    std::vector<std::pair<std::string, json_detail::FieldValue>> amended;

    const char* readFields(json_detail::KeyList keys, json_detail::FieldValue* values) const override {
        if (const char* found = inner->readFields(keys, values))
            return found;
        for (const auto& [key, value] : amended)
            for (size_t i = 0; i < keys.count; ++i)
                if (keys.names[i] == key)
                    values[i] = value;
        return nullptr;
    }
    bool negativeZero(std::string_view key) const override { return inner->negativeZero(key); }
    std::string numberAsWritten(std::string_view key) const override { return inner->numberAsWritten(key); }
};

// The reader's message without its own prefix and position, which we give
// ourselves, and without the input it quotes, which may hold any bytes.
std::string parseErrorReason(const nlohmann::json::exception& e) {
    std::string reason = e.what();
    if (const size_t column = reason.find("column "); column != std::string::npos)
        if (const size_t colon = reason.find(": ", column); colon != std::string::npos)
            reason.erase(0, colon + 2);
    // "syntax error while parsing value - " says nothing the position does not.
    if (reason.starts_with("syntax error while parsing "))
        if (const size_t dash = reason.find(" - "); dash != std::string::npos)
            reason.erase(0, dash + 3);
    if (const size_t quote = reason.find("; last read: '"); quote != std::string::npos) {
        const size_t end = reason.find("'; ", quote + 14);
        reason.erase(quote, end == std::string::npos ? std::string::npos : end + 1 - quote);
    }
    return reason;
}

// Each thread keeps one parser for its parses, one at a time: a parse made while
// another is alive gets a parser of its own, so that neither invalidates the other.
struct ThreadParser {
    SimdjsonRoot root;
    bool inUse = false;
};

ThreadParser& threadParser() {
    thread_local ThreadParser parser;
    return parser;
}

// What the thread's parser may keep between parses; one large text does not hold its
// memory for the thread's lifetime.
constexpr size_t keptParserCapacity = size_t(1) << 20;

} // namespace

namespace json_detail {

size_t threadParserCapacity() {
    return threadParser().root.parser.capacity();
}

namespace {
const char* typeName(const FieldValue& value) {
    switch (value.type) {
    case FieldValue::Type::int64:
    case FieldValue::Type::uint64:
    case FieldValue::Type::float64:
    case FieldValue::Type::float64OfWholeLiteral:
        return "a number";
    case FieldValue::Type::string:
        return "a string";
    case FieldValue::Type::boolean:
        return "a boolean";
    case FieldValue::Type::array:
        return "an array";
    case FieldValue::Type::object:
        return "an object";
    case FieldValue::Type::null:
    case FieldValue::Type::missing:
        break;
    }
    return "null";
}

// The failure for a key whose value is absent or null, or else of another type.
DecodingError absentOrWrongType(const FieldValue& value, std::string_view key, const char* expected) {
    if (value.type == FieldValue::Type::missing)
        return keyError(DecodingError::Kind::keyMissing, key);
    if (value.type == FieldValue::Type::null)
        return keyError(DecodingError::Kind::valueNull, key);
    return keyError(DecodingError::Kind::wrongType, key,
                    std::string("expected ") + expected + ", found " + typeName(value));
}
} // namespace

DecodingError notAnObject(const char* found) {
    DecodingError e;
    e.kind = DecodingError::Kind::wrongType;
    e.detail = std::string("expected an object, found ") + found;
    return e;
}

DecodingError int64Failure(const FieldValue& value, std::string_view key, const RootView& root) {
    switch (value.type) {
    case FieldValue::Type::uint64:
        return keyError(DecodingError::Kind::numberDoesNotFit, key,
                        std::to_string(value.uint64) + " is outside the 64-bit range");
    case FieldValue::Type::float64:
        return keyError(DecodingError::Kind::numberDoesNotFit, key,
                        doubleDoesNotFit(value.float64, false, root.numberAsWritten(key)));
    case FieldValue::Type::float64OfWholeLiteral:
        return keyError(DecodingError::Kind::numberDoesNotFit, key,
                        doubleDoesNotFit(value.float64, true, root.numberAsWritten(key)));
    default:
        return absentOrWrongType(value, key, "a whole number");
    }
}

DecodingError float64Failure(const FieldValue& value, std::string_view key) {
    switch (value.type) {
    case FieldValue::Type::float64:
    case FieldValue::Type::float64OfWholeLiteral:
        return keyError(DecodingError::Kind::numberDoesNotFit, key, "beyond the largest double");
    default:
        return absentOrWrongType(value, key, "a number");
    }
}

DecodingError stringFailure(const FieldValue& value, std::string_view key) {
    return absentOrWrongType(value, key, "a string");
}

DecodingError booleanFailure(const FieldValue& value, std::string_view key) {
    return absentOrWrongType(value, key, "true or false");
}

} // namespace json_detail

struct JsonParse::Fallback {
    std::unique_ptr<SimdjsonRoot> ownParser; // when the thread's parser is in use
    NlohmannRoot root;
    AmendedRoot amended;
    std::string readable; // the text as the complete reader reads it
};

JsonParse::JsonParse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        error_ = malformedAt(text, 0, "byte-order mark before the JSON text");
        return;
    }
    ThreadParser& shared = threadParser();
    if (!shared.inUse) {
        shared.inUse = true;
        holdsThreadParser_ = true;
    } else {
        fallback_ = std::make_unique<Fallback>();
        fallback_->ownParser = std::make_unique<SimdjsonRoot>();
    }
    SimdjsonRoot& fast = holdsThreadParser_ ? shared.root : *fallback_->ownParser;
    const simdjson::error_code code = fast.parser.parse(text.data(), text.size(), true).get(fast.root);
    // simdjson refuses a NUL byte anywhere and every unpaired surrogate escape, so a
    // text it accepts needs no further check; the sign of a "-0" it reads as 0 is
    // looked for only when a read asks (negativeZero).
    if (code == simdjson::SUCCESS) {
        fast.text = text;
        root_ = &fast;
        return;
    }
    // A NUL byte can stand nowhere in a JSON text; say so plainly.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        error_ = malformedAt(text, nul, "NUL byte");
        return;
    }
    // Ask the complete reader: it accepts what simdjson cannot represent and says
    // where anything else goes wrong. It reads no further than the first bracket that
    // goes too deep, so a mistake before that bracket is reported first and the
    // reader's work stays bounded. Numbers beyond a double are blanked first, in a
    // copy of the same length, so that positions stay those of the text.
    if (!fallback_)
        fallback_ = std::make_unique<Fallback>();
    NumberScan scan;
    if (code == simdjson::NUMBER_ERROR)
        scan = scanNumbers(text);
    if (!scan.readable.empty())
        fallback_->readable = std::move(scan.readable);
    const std::string_view whole = fallback_->readable.empty() ? text : std::string_view(fallback_->readable);
    const std::optional<size_t> deep = tooDeepAt(whole);
    const std::string_view readable = whole.substr(0, deep.value_or(whole.size()));
    try {
        fallback_->root.document = nlohmann::json::parse(readable.begin(), readable.end());
    } catch (const nlohmann::json::parse_error& e) {
        const size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        if (!deep || offset < *deep) {
            error_ = malformedAt(text, offset, parseErrorReason(e));
            return;
        }
    } catch (const nlohmann::json::out_of_range&) {
        // The scan blanks every literal beyond a double; should one get past it, the
        // text is refused rather than misread.
        error_ = malformedAt(text, 0, "a number beyond the range of a double");
        return;
    }
    if (deep) {
        error_ = malformedAt(text, *deep, "nesting deeper than " + std::to_string(maxJsonDepth) + " levels");
        return;
    }
    // simdjson refuses integer literals beyond 64 bits, and a scalar at the deepest
    // level allowed; the complete reader takes those texts.
    if (code != simdjson::NUMBER_ERROR && code != simdjson::DEPTH_ERROR) {
        // The readers disagree about a text that is not about numbers: trust the refusal.
        if (auto surrogate = loneSurrogate(text))
            error_ = std::move(surrogate);
        else
            error_ = malformedAt(text, 0, simdjson::error_message(code));
        return;
    }
    if (text.find('\\') != std::string_view::npos)
        if ((error_ = loneSurrogate(text)))
            return;
    fallback_->root.text = text;
    root_ = &fallback_->root;
    if (scan.topLevel.empty() && text.find("-0") != std::string_view::npos)
        scan = scanNumbers(text);
    if (!scan.topLevel.empty()) {
        fallback_->amended.inner = root_;
        fallback_->amended.amended = std::move(scan.topLevel);
        root_ = &fallback_->amended;
    }
}

JsonParse::~JsonParse() {
    if (!holdsThreadParser_)
        return;
    ThreadParser& shared = threadParser();
    shared.inUse = false;
    if (shared.root.parser.capacity() > keptParserCapacity) {
        shared.root.parser = simdjson::dom::parser();
        [[maybe_unused]] const auto error =
            shared.root.parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, maxJsonDepth);
    }
}

// ---- Writing ---------------------------------------------------------------------------

namespace {

// True when no byte of `text` needs an escape, the common case: such a text is
// written as one copy.
// Eight bytes at a time: a word has a zero byte when (v - 0x01..) & ~v & 0x80.. is
// not zero, and a byte below 0x20 when the same holds with 0x20.. subtracted.
constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
constexpr uint64_t padding = ones * 'a'; // fills a short word with bytes that need no escape

inline bool wordIsPlain(uint64_t v) {
    const uint64_t quote = v ^ (ones * '"'), backslash = v ^ (ones * '\\');
    return ((((v - ones * 0x20) & ~v) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) &
            highs) == 0;
}

bool plain(std::string_view text) {
    const size_t n = text.size();
    uint64_t v = padding;
    if (n < 8) {
        std::memcpy(&v, text.data(), n);
        return wordIsPlain(v);
    }
    for (size_t i = 0; i + 8 <= n; i += 8) {
        std::memcpy(&v, text.data() + i, 8);
        if (!wordIsPlain(v))
            return false;
    }
    // The last, partial word again as the final eight bytes.
    std::memcpy(&v, text.data() + n - 8, 8);
    return wordIsPlain(v);
}

// Copies of a few bytes, the usual size of a piece, inline: a call to memcpy for
// each would cost more than the copy.
inline void copyBytes(char* to, const char* from, size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

// The pieces one after another, with a single growth of `out`.
void appendPieces(std::string& out, std::initializer_list<std::string_view> pieces) {
    size_t total = 0;
    for (std::string_view piece : pieces)
        total += piece.size();
    // Gathered on the stack and appended with one copy, which costs less than
    // growing the string and writing into it.
    char gathered[128];
    const bool fits = total <= sizeof gathered;
    const size_t at = out.size();
    if (!fits)
        out.resize(at + total);
    char* to = fits ? gathered : out.data() + at;
    for (std::string_view piece : pieces) {
        copyBytes(to, piece.data(), piece.size());
        to += piece.size();
    }
    if (fits)
        out.append(gathered, total);
}

// Values with a few decimals (fractions, percentages, weights), the common case,
// without the general shortest-digits search: k decimals for the least k whose
// decimal divides back to exactly the value. Between 0.001 and 1e9 with at most six
// decimals no other decimal of as few digits reads back as the value, so this is
// the text the general search finds; where that text would be in exponent form
// (1e+06) this declines and leaves it to the general one.
bool formatFewDecimals(double value, char (&buffer)[40], std::string_view& text) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-3 && magnitude < 1e9))
        return false;
    static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    for (int k = 0; k <= 6; ++k) {
        const double scaled = std::nearbyint(magnitude * powers[k]);
        if (scaled / powers[k] != magnitude)
            continue;
        char digits[24];
        const auto m = static_cast<uint64_t>(scaled);
        const int n = int(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);
        int significant = n;
        while (significant > 1 && digits[significant - 1] == '0')
            --significant;
        const int whole = std::max(1, n - k);
        const int fixedLength = whole + (k > 0 ? 1 + k : 0);
        const int exponentLength = significant + (significant > 1 ? 1 : 0) + 4; // d.ddde-05
        if (exponentLength < fixedLength)
            return false;
        char* to = buffer;
        if (value < 0)
            *to++ = '-';
        if (n > k) {
            to = std::copy(digits, digits + n - k, to);
        } else {
            *to++ = '0';
        }
        if (k > 0) {
            *to++ = '.';
            for (int z = n; z < k; ++z)
                *to++ = '0';
            to = std::copy(digits + std::max(0, n - k), digits + n, to);
        }
        text = std::string_view(buffer, size_t(to - buffer));
        return true;
    }
    return false;
}

// An exponent where a reader expects a decimal (4e-04 for 0.0004, 1e+06 for a
// million) is written out with the same digits between 1e-6 and 1e16; beyond,
// the exponent keeps no padding zero (1e-7).
std::string_view withoutShortExponent(double value, char (&buffer)[40], std::string_view text) {
    const size_t e = text.find('e');
    if (e == std::string_view::npos)
        return text;
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < 1e16) {
        const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        return {buffer, size_t(fixed.ptr - buffer)};
    }
    if (e + 3 < text.size() && text[e + 2] == '0') {
        std::copy(buffer + e + 3, buffer + text.size(), buffer + e + 2);
        text.remove_suffix(1);
    }
    return text;
}

// The shortest text that reads back as `value`, a finite number, in `buffer`.
std::string_view formatDouble(double value, char (&buffer)[40]) {
    // simdjson reads "-0" as the integer 0, which would drop the sign.
    if (value == 0 && std::signbit(value))
        return "-0.0";
    if (std::string_view text; formatFewDecimals(value, buffer, text))
        return text;
    auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, size_t(shortest.ptr - buffer));
    // The shortest form may be a long run of digits (3256937983961036488704):
    // valid, but a reader might take it for an integer that does not fit. Large
    // magnitudes are written with an exponent instead.
    if (text.find_first_of(".e") == std::string_view::npos && std::fabs(value) >= 1e16) {
        shortest = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        text = std::string_view(buffer, size_t(shortest.ptr - buffer));
    }
    return withoutShortExponent(value, buffer, text);
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    // Bytes that need an escape: the control characters, the quote and the backslash.
    // Everything between two of them goes out as one run.
    static constexpr auto needsEscape = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c)
            table[c] = true;
        table['"'] = table['\\'] = true;
        return table;
    }();
    if (plain(text)) {
        appendPieces(out, {"\"", text, "\""});
        return;
    }
    out += '"';
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!needsEscape[c])
            continue;
        out.append(run, static_cast<size_t>(p - run));
        run = p + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(run, static_cast<size_t>(end - run));
    out += '"';
}

void appendJsonDouble(std::string& out, double value) {
    char buffer[40];
    out += formatDouble(value, buffer);
}

void JsonText::grow(size_t bytes) {
    const size_t size = size_t(at_ - begin_);
    const size_t capacity = std::max(2 * size_t(end_ - begin_), size + bytes);
    auto bigger = std::make_unique<char[]>(capacity);
    std::memcpy(bigger.get(), begin_, size);
    heap_ = std::move(bigger);
    begin_ = heap_.get();
    at_ = begin_ + size;
    end_ = begin_ + capacity;
}

void JsonText::append(std::string_view piece) {
    copyBytes(room(piece.size()), piece.data(), piece.size());
    used(piece.size());
}

namespace {

// Copies `text` to `to` while checking it for bytes that need an escape, eight bytes
// at a time, storing whole words (up to seven bytes past the text's end). False when
// one needs an escape; what was stored is then garbage for the caller to drop. No
// load reads past the text, and none has a size known only at run time, which would
// cost a call to memcpy for a field's last few bytes.
inline bool copyPlain(char* to, std::string_view text) {
    const char* from = text.data();
    const size_t n = text.size();
    uint64_t v;
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::memcpy(&v, from + i, 8);
            if (!wordIsPlain(v))
                return false;
            std::memcpy(to + i, &v, 8);
        }
        if (i < n) { // the last, partial word again as the final eight bytes
            std::memcpy(&v, from + n - 8, 8);
            if (!wordIsPlain(v))
                return false;
            std::memcpy(to + n - 8, &v, 8);
        }
        return true;
    }
    // Under eight bytes: gathered into one word by loads that overlap, padded past
    // the text with bytes that need no escape.
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        if constexpr (std::endian::native == std::endian::little)
            v = uint64_t(head) | uint64_t(tail) << (8 * (n - 4));
        else
            v = uint64_t(head) << 32 | uint64_t(tail) << (8 * (8 - n));
    } else if (n > 0) {
        const auto byte = [from](size_t i) { return uint64_t(static_cast<unsigned char>(from[i])); };
        if constexpr (std::endian::native == std::endian::little)
            v = byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
        else
            v = byte(0) << 56 | byte(n / 2) << (56 - 8 * (n / 2)) | byte(n - 1) << (56 - 8 * (n - 1));
    } else {
        v = 0;
    }
    const uint64_t past = n == 0                                       ? ~uint64_t{0}
                          : std::endian::native == std::endian::little ? ~uint64_t{0} << (8 * n)
                                                                       : ~uint64_t{0} >> (8 * n);
    v = (v & ~past) | (padding & past);
    if (!wordIsPlain(v))
        return false;
    std::memcpy(to, &v, 8);
    return true;
}

// Slack after a piece for copyPlain's last whole word.
constexpr size_t wordSlack = 8;

} // namespace

void KeyedEncodingContainerBase::writeKey(std::string_view key) {
    if (!first_)
        out_.append(',');
    first_ = false;
    std::string quoted;
    appendJsonString(quoted, key);
    out_.append(quoted);
    out_.append(':');
}

// Each field goes out straight into the text when neither its key nor a text value
// needs an escape (every key of ours, nearly every value), and piece by piece otherwise.
void KeyedEncodingContainerBase::encodeInt64(std::string_view key, int64_t value) {
    char buffer[24];
    const std::string_view digits(buffer,
                                  size_t(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
    writeLiteral(key, digits);
}

void KeyedEncodingContainerBase::writeLiteral(std::string_view key, std::string_view literal) {
    char* const start = out_.room(key.size() + literal.size() + 4 + wordSlack);
    char* to = start;
    if (!first_)
        *to++ = ',';
    *to++ = '"';
    if (copyPlain(to, key)) [[likely]] {
        to += key.size();
        *to++ = '"';
        *to++ = ':';
        copyBytes(to, literal.data(), literal.size());
        out_.used(size_t(to - start) + literal.size());
        first_ = false;
        return;
    }
    writeKey(key);
    out_.append(literal);
}

Status<EncodingError> KeyedEncodingContainerBase::encodeDouble(std::string_view key, double value) {
    if (!std::isfinite(value))
        return Failure{EncodingError{std::string(key), std::isnan(value) ? "NaN has no JSON form"
                                                                         : "infinity has no JSON form"}};
    char buffer[40];
    const std::string_view digits = formatDouble(value, buffer);
    writeLiteral(key, digits);
    return {};
}

void KeyedEncodingContainerBase::encodeString(std::string_view key, std::string_view value) {
    char* const start = out_.room(key.size() + value.size() + 6 + wordSlack);
    char* to = start;
    if (!first_)
        *to++ = ',';
    *to++ = '"';
    if (copyPlain(to, key)) [[likely]] {
        to += key.size();
        *to++ = '"';
        *to++ = ':';
        *to++ = '"';
        if (copyPlain(to, value)) [[likely]] {
            to += value.size();
            *to++ = '"';
            out_.used(size_t(to - start));
            first_ = false;
            return;
        }
    }
    writeKey(key);
    std::string quoted;
    appendJsonString(quoted, value);
    out_.append(quoted);
}

void KeyedEncodingContainerBase::encodeBool(std::string_view key, bool value) {
    writeLiteral(key, value ? "true" : "false");
}

} // namespace platform
