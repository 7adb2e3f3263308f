#include "platform/render/SvgIds.hpp"

#include <cctype>
#include <map>
#include <utility>

namespace platform::render {

std::string stableSvgIds(std::string_view svg) {
    static constexpr std::string_view introducers[] = {"id=\"", "#"};
    static constexpr std::string_view names[] = {"surface", "image"};
    std::map<std::pair<std::string_view, std::string_view>, size_t> renumbered;
    std::map<std::string_view, size_t> next;
    std::string out;
    out.reserve(svg.size());
    size_t i = 0;
    while (i < svg.size()) {
        bool replaced = false;
        for (std::string_view intro : introducers) {
            if (svg.substr(i, intro.size()) != intro)
                continue;
            for (std::string_view name : names) {
                const size_t at = i + intro.size();
                if (svg.substr(at, name.size()) != name)
                    continue;
                size_t end = at + name.size();
                while (end < svg.size() && std::isdigit(static_cast<unsigned char>(svg[end])))
                    ++end;
                if (end == at + name.size())
                    continue;
                const std::string_view number = svg.substr(at + name.size(), end - at - name.size());
                auto [it, added] = renumbered.try_emplace({name, number}, 0);
                if (added)
                    it->second = ++next[name];
                out += intro;
                out += name;
                out += std::to_string(it->second);
                i = end;
                replaced = true;
                break;
            }
            if (replaced)
                break;
        }
        if (!replaced)
            out += svg[i++];
    }
    return out;
}

std::string prefixSvgIds(std::string_view svg, std::string_view prefix) {
    // What the 2D library writes before an id or a reference to one.
    static constexpr std::string_view introducers[] = {" id=\"", "href=\"#", "url(#"};
    std::string out;
    out.reserve(svg.size() + svg.size() / 16);
    size_t i = 0;
    while (i < svg.size()) {
        size_t next = std::string_view::npos, length = 0;
        for (std::string_view intro : introducers) {
            const size_t at = svg.find(intro, i);
            if (at < next) {
                next = at;
                length = intro.size();
            }
        }
        if (next == std::string_view::npos) {
            out += svg.substr(i);
            break;
        }
        out += svg.substr(i, next + length - i);
        out += prefix;
        i = next + length;
    }
    return out;
}

} // namespace platform::render
