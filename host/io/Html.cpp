#include "host/io/Html.hpp"

#include "host/io/Terminal.hpp"

namespace host {

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string pageHead(std::string_view title, std::string_view style) {
    return std::string(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)") +
           escapeHtml(title) +
           R"(</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; background: #f2f2f7; color: #1c1c1e; }
h2 { margin-top: 40px; border-bottom: 1px solid #c7c7cc; }
article { background: #fff; border-radius: 12px; padding: 12px 16px; margin: 16px 0; }
article.failed h3 { color: #c4281c; }
figcaption { margin: 0; font-size: 12px; color: #6c6c70; }
)" + std::string(style) +
           "</style>\n</head>\n";
}

std::string escapeName(std::string_view text) {
    return escapeHtml(printable(text));
}

std::string urlPath(std::string_view relative) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(relative.size());
    for (char c : relative) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

} // namespace host
