#pragma once
// Building JSON objects field by field, so a case names only what it changes.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace contract_test {

// A code point as UTF-8.
inline void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A key and its JSON literal, in the order they are written.
using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string object(const Fields& fields) {
    std::string text = "{";
    for (const auto& [key, literal] : fields) {
        if (text.size() > 1)
            text += ',';
        text += '"' + key + "\":" + literal;
    }
    return text + '}';
}

// The fields with the value of key replaced, or the key removed when literal is empty.
inline Fields with(Fields fields, std::string_view key, std::optional<std::string> literal) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it->first == key) {
            if (literal)
                it->second = *literal;
            else
                fields.erase(it);
            return fields;
        }
    }
    if (literal)
        fields.emplace_back(std::string(key), *literal);
    return fields;
}

// An unread key whose integer literal is beyond 64 bits: simdjson refuses it, so the
// rest of the text is read by the fallback reader.
inline std::string throughFallback(const std::string& object) {
    const std::string rest = object.substr(1);
    return "{\"beyond64Bits\":100000000000000000000" + (rest == "}" ? rest : "," + rest);
}

inline uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace contract_test
