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
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// "an object", "a number", "null", ... for a wrong-type message.
const char* jsonTypeName(JsonType type);

// A member's value as a record's field reads it: a scalar, or only the type of an
// object or an array.
struct JsonScalar {
    JsonType type;
    NumberForm form;
    std::string_view text; // a string's value, unescaped, or a number as written (empty from a JsonFieldRead)
    union {
        int64_t int64;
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
    const char* typeName() const { return jsonTypeName(type()); }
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

namespace json_detail {
struct Reader;

// The calling thread's reader (which keeps at most 1 MiB between texts) while no
// other read of the thread holds it, else a reader of its own; handed back when
// destroyed.
class ReaderLease {
  public:
    ReaderLease();
    ~ReaderLease();
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    Reader* operator->() const { return reader_; }

  private:
    Reader* reader_;
    std::unique_ptr<Reader> own_;
};
} // namespace json_detail

// Reads a text with the values' offsets and numbers as written; the values it hands
// out are valid until it is destroyed.
class JsonDocument {
  public:
    explicit JsonDocument(std::string_view text);

    std::string_view text() const { return text_; }
    const std::optional<SyntaxError>& error() const { return error_; }
    JsonValue root() const; // only when there is no error
    // A value's text as this document writes it, spaces around it excluded.
    std::string_view raw(JsonValue value) const;

  private:
    std::string_view text_;
    std::optional<SyntaxError> error_;
    json_detail::ReaderLease reader_;
};

namespace json_detail {
// A key's length with its first, second and last eight bytes. Keys of up to 24 bytes
// are equal when their prints are; longer ones also need the rest of their middle
// compared. Either way a compare is a few words inline instead of a call to memcmp.
struct KeyPrint {
    uint64_t head = 0, tail = 0, middle = 0; // middle: bytes 8 to 15 of a key longer than 16
    size_t size = 0;

    constexpr KeyPrint() = default;
    constexpr explicit KeyPrint(std::string_view key) : size(key.size()) {
        if (size >= 8) {
            head = load8(key.data());
            tail = load8(key.data() + size - 8);
            if (size > 16)
                middle = load8(key.data() + 8);
        } else {
            for (char c : key)
                head = head << 8 | static_cast<unsigned char>(c);
        }
    }
    constexpr bool operator==(const KeyPrint&) const = default;

    // Whether `key` is the key printed, given `name`, the key itself (read only when
    // the key is longer than 24 bytes and the print matches).
    bool matches(std::string_view key, const std::string_view* name) const {
        if (key.size() != size)
            return false;
        if (size < 8) [[unlikely]]
            return *this == KeyPrint(key);
        if (head != load8(key.data()) || tail != load8(key.data() + size - 8))
            return false;
        if (size <= 16)
            return true;
        if (middle != load8(key.data() + 8))
            return false;
        return size <= 24 || sameRest(key.data(), name->data());
    }

    // Bytes 16 up to the last eight of two keys of the same size, out of line: rare
    // keys need it, and a loop here would cost every match registers.
    [[gnu::noinline]] bool sameRest(const char* key, const char* name) const {
        for (size_t i = 16; i + 8 < size; i += 8)
            if (load8(name + i) != load8(key + i))
                return false;
        return true;
    }

    static constexpr uint64_t load8(const char* p) {
        uint64_t word = 0;
        if (std::is_constant_evaluated()) {
            for (int i = 0; i < 8; ++i)
                word |= uint64_t(static_cast<unsigned char>(p[i]))
                        << (std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i));
        } else {
            std::memcpy(&word, p, 8);
        }
        return word;
    }
};

// The keys a record reads, in position order, at most 64.
struct KeyList {
    const KeyPrint* prints; // count + 1: the last matches no key
    const std::string_view* names;
    size_t count;

    // The position of `key`, or count. Records are written in the order their keys
    // are read, so the caller says where the key after the one matched last stands,
    // and that one is tried before all the others.
    size_t find(std::string_view key, size_t next) const {
        // Past the last key, next names the print that matches none.
        if (prints[next].matches(key, &names[next])) [[likely]]
            return next;
        size_t i = 0;
        while (i < count && !prints[i].matches(key, &names[i]))
            ++i;
        return i;
    }
};

template <size_t N> struct KeyPrints {
    std::array<KeyPrint, N + 1> prints;
    constexpr explicit KeyPrints(const std::string_view (&names)[N]) {
        for (size_t i = 0; i < N; ++i)
            prints[i] = KeyPrint(names[i]);
        prints[N].size = SIZE_MAX; // a size no key of a text has
    }
};

// The fields of a record: fields[i] is the last occurrence of key i in `object`, for
// each bit i set in `found`; other keys are skipped.
void readFields(JsonValue object, const KeyList& keys, JsonScalar* fields, uint64_t& found);
} // namespace json_detail

// A text read by simdjson's DOM parser, whose root object's fields a record reads
// straight from simdjson's values, with no list of values in between: the fast path
// of a record's decode. Numbers come without their text. Whatever it cannot answer
// as JsonDocument would is left to JsonDocument: a text the parser refuses (malformed,
// a number beyond its range, a byte-order mark) and a zero that may be written "-0".
class JsonFieldRead {
  public:
    explicit JsonFieldRead(std::string_view text);

    // Whether the parser accepted the text, which is then valid JSON.
    bool parsed() const { return parsed_; }
    // As json_detail::readFields, of a parsed text. False when the root is no object,
    // or when a field is a whole zero and the text may write "-0", a sign the parser
    // does not keep.
    bool readFields(const json_detail::KeyList& keys, JsonScalar* fields, uint64_t& found) const;

  private:
    std::string_view text_;
    json_detail::ReaderLease reader_;
    bool parsed_ = false;
};

// The first mistake of a text, or nothing when it is valid JSON; written plainly, a
// character at a time, for the message of a text the reader refuses.
std::optional<SyntaxError> findSyntaxError(std::string_view text);

namespace json_detail {
// The capacity the calling thread's reader keeps between texts; for tests.
size_t threadReaderCapacity();
} // namespace json_detail

} // namespace platform
