#include "platform/foundation/JsonCoding.hpp"
#include "platform/foundation/JsonWriting.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace platform {

// ---- Failures ---------------------------------------------------------------------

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
    text += errorKindName(kind);
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

DecodingError malformedError(std::string_view text, const SyntaxError& mistake) {
    DecodingError e;
    e.kind = DecodingError::Kind::malformed;
    e.detail = mistake.reason;
    const TextPosition position = textPosition(text, mistake.offset);
    e.line = position.line;
    e.column = position.column;
    return e;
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

// A literal for a message: numbers past a line's worth of digits are cut, and say so.
std::string quotedLiteral(std::string_view literal) {
    constexpr size_t longest = 40;
    if (literal.size() <= longest)
        return std::string(literal);
    return std::string(literal.substr(0, longest)) + "\u2026 (" + std::to_string(literal.size()) +
           " characters)";
}

// Why a number does not fit a whole-number field, the number as the text writes it.
std::string wholeDoesNotFit(const JsonScalar& value) {
    const std::string number = quotedLiteral(value.text);
    switch (value.form) {
    case NumberForm::largeInteger:
    case NumberForm::hugeInteger:
    case NumberForm::beyondDouble:
        return number + " is outside the 64-bit range";
    case NumberForm::integer:
    case NumberForm::fraction:
        break;
    }
    if (std::trunc(value.float64) != value.float64)
        return number + " is not a whole number";
    if (value.float64 >= 9223372036854775808.0 || value.float64 < -9223372036854775808.0)
        return number + " is outside the 64-bit range";
    return number + " is written with a fraction or an exponent";
}

// The failure for a key whose value is absent or null, or else of another type.
DecodingError absentOrWrongType(const JsonScalar* value, std::string_view key, const char* expected) {
    if (!value)
        return keyError(DecodingError::Kind::keyMissing, key);
    if (value->type == JsonType::null)
        return keyError(DecodingError::Kind::valueNull, key);
    return keyError(DecodingError::Kind::wrongType, key,
                    std::string("expected ") + expected + ", found " + jsonTypeName(value->type));
}

} // namespace

namespace json_detail {

DecodingError int64Failure(const JsonScalar* value, std::string_view key) {
    if (value && value->type == JsonType::number)
        return keyError(DecodingError::Kind::numberDoesNotFit, key, wholeDoesNotFit(*value));
    return absentOrWrongType(value, key, "a whole number");
}

DecodingError float64Failure(const JsonScalar* value, std::string_view key) {
    if (value && value->type == JsonType::number)
        return keyError(DecodingError::Kind::numberDoesNotFit, key, "beyond the largest double");
    return absentOrWrongType(value, key, "a number");
}

DecodingError stringFailure(const JsonScalar* value, std::string_view key) {
    return absentOrWrongType(value, key, "a string");
}

DecodingError booleanFailure(const JsonScalar* value, std::string_view key) {
    return absentOrWrongType(value, key, "true or false");
}

} // namespace json_detail

std::optional<DecodingError> JsonDecoder::readFields(const json_detail::KeyList& keys, JsonScalar* fields,
                                                     uint64_t& found) const {
    if (fast_) {
        if (fast_->readFields(keys, fields, found)) [[likely]]
            return std::nullopt;
        // Whatever the failure, decodeJson answers the source walk's verdict instead.
        DecodingError again;
        again.detail = "read again with the source walk";
        return again;
    }
    if (value_.type() != JsonType::object) [[unlikely]] {
        DecodingError e;
        e.kind = DecodingError::Kind::wrongType;
        e.detail = std::string("expected an object, found ") + value_.typeName();
        return e;
    }
    json_detail::readFields(value_, keys, fields, found);
    return std::nullopt;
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
