#pragma once
// The one JSON reader: records, push payloads, String Catalogs, the server's requests
// and streams given as one array all read their text through it, so that a text gets
// the same verdict whoever reads it.
//
// A text is read whole before anyone looks at it: it must be one valid JSON value
// (RFC 8259), with no byte-order mark, no NUL byte, valid UTF-8, no lone surrogate
// escape and at most maxJsonDepth levels of nesting. A malformed text is answered
// with the line and column of its first mistake. Every valid text is read, numbers
// included: a whole literal beyond 64 bits or a literal beyond the range of a double
// is a number like any other, and only a field that asks for it says it does not fit.
//
// The errors of every layer that decodes JSON share one list of kinds, printed by
// one table (errorKindName).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t maxJsonDepth = 1024;

// Why a text, a record or a payload was refused; printed as errorKindName says.
enum class ErrorKind : uint8_t {
    keyMissing,
    valueNull,
    wrongType,
    numberDoesNotFit,
    malformed,
    tooLarge,
    invalidValue,
    notAllowed,
    cannotBeEncoded,
    ended, // a stream's payload after its activity's end
};
// "key missing", "value null", "wrong type", "number does not fit", "malformed", ...
const char* errorKindName(ErrorKind kind);

// Where a byte offset falls in a text, 1-based, its column counted in characters
// (not UTF-8 continuation bytes).
struct TextPosition {
    size_t line = 1, column = 1;
};
TextPosition textPosition(std::string_view text, size_t offset);

// The first mistake of a malformed text: its byte offset and what is wrong there.
struct SyntaxError {
    size_t offset = 0;
    std::string reason;
};

enum class JsonType : uint8_t { null, boolean, number, string, array, object };

// How a number is written, which decides what a field may make of it.
enum class NumberForm : uint8_t {
    integer,      // a whole literal within the signed 64-bit range (int64)
    largeInteger, // a whole literal from 2^63 to 2^64 - 1 (uint64)
    hugeInteger,  // a whole literal beyond 64 bits (float64 holds its nearest double)
    fraction,     // written with a fraction or an exponent (float64, finite)
    beyondDouble, // written with a fraction or an exponent, beyond a double (float64 is infinite)
};

struct JsonNode {
    JsonType type = JsonType::null;
    NumberForm form = NumberForm::integer;
    uint32_t end = 0;       // the index just past the node's last descendant
    uint32_t offset = 0;    // where the value starts in the text
    uint32_t keyOffset = 0; // where its key's opening quote is, inside an object
    std::string_view key;   // the member's key, unescaped, inside an object
    std::string_view text;  // a string's value, unescaped, or a number as written
    union {
        int64_t int64 = 0;
        uint64_t uint64;
        double float64;
        bool boolean;
    };
};

class JsonValue;

// A value's members or elements in text order; an object's members may repeat a key.
class JsonChildren {
  public:
    class Iterator {
      public:
        Iterator(const JsonNode* nodes, uint32_t at) : nodes_(nodes), at_(at) {}
        JsonValue operator*() const;
        Iterator& operator++() {
            at_ = nodes_[at_].end;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

      private:
        const JsonNode* nodes_;
        uint32_t at_;
    };
    JsonChildren(const JsonNode* nodes, uint32_t first, uint32_t end)
        : nodes_(nodes), first_(first), end_(end) {}
    Iterator begin() const { return {nodes_, first_}; }
    Iterator end() const { return {nodes_, end_}; }

  private:
    const JsonNode* nodes_;
    uint32_t first_, end_;
};

// One value of a read text; valid while its document lives.
class JsonValue {
  public:
    JsonValue(const JsonNode* nodes, uint32_t index) : nodes_(nodes), index_(index) {}
    const JsonNode& node() const { return nodes_[index_]; }
    JsonType type() const { return node().type; }
    std::string_view key() const { return node().key; }
    size_t offset() const { return node().offset; }
    size_t keyOffset() const { return node().keyOffset; }
    // An object's members or an array's elements (none for a scalar).
    JsonChildren children() const { return {nodes_, index_ + 1, node().end}; }
    // An object's member under `key`, its last occurrence.
    std::optional<JsonValue> find(std::string_view key) const;
    // Whether this member's key appears again later in its object.
    bool repeatedLater(const JsonValue& object) const;
    // "an object", "a number", "null", ... for a wrong-type message.
    const char* typeName() const;
    // The value written again on one line: keys in text order (each its last
    // occurrence), strings escaped as the writer does, numbers as the text has them.
    void write(std::string& out) const;
    std::string json() const {
        std::string out;
        write(out);
        return out;
    }

  private:
    const JsonNode* nodes_;
    uint32_t index_;
};

inline JsonValue JsonChildren::Iterator::operator*() const {
    return {nodes_, at_};
}

// What a read keeps of where its values stand in the text.
enum class JsonDetail : uint8_t {
    // Each value's offset and key offset, and each number as written: what raw(),
    // offsets and messages quoting a literal need.
    source,
    // The values only, read by simdjson's DOM parser in one pass: a record's decode
    // needs no more, and it is the fast path. Offsets are 0 and a number's text is
    // empty (write() spells it from its value, keeping a fraction a fraction). A text
    // the DOM parser refuses (a number beyond its range, malformed JSON) is read with
    // the source walk, which gives every text the same verdict.
    values,
};

// Reads a text; the values it hands out are valid until it is destroyed. The first
// live document of a thread reuses the thread's reader (which keeps at most 1 MiB
// between texts); one made while it lives gets a reader of its own.
class JsonDocument {
  public:
    explicit JsonDocument(std::string_view text, JsonDetail detail = JsonDetail::source);
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    std::string_view text() const { return text_; }
    // Whether offsets and number texts were kept: always for a malformed text or
    // one read with JsonDetail::source.
    bool hasSource() const { return hasSource_; }
    const std::optional<SyntaxError>& error() const { return error_; }
    JsonValue root() const; // only when there is no error
    // A value's text as this document writes it, spaces around it excluded; only
    // with hasSource().
    std::string_view raw(JsonValue value) const;

    struct Reader;

  private:
    std::string_view text_;
    std::optional<SyntaxError> error_;
    bool hasSource_ = true;
    Reader* reader_ = nullptr;
    std::unique_ptr<Reader> own_;
};

// The first mistake of a text, or nothing when it is valid JSON; written plainly, a
// character at a time, for the message of a text the reader refuses.
std::optional<SyntaxError> findSyntaxError(std::string_view text);

namespace json_detail {
// The capacity the calling thread's reader keeps between texts; for tests.
size_t threadReaderCapacity();
} // namespace json_detail

} // namespace platform
