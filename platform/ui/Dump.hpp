#pragma once
// A stable text form of a view tree: one element per line, two spaces of
// indentation per level, each element named by the operation that makes it,
// its modifiers under it (each starting with a dot) in the order applied, then
// its children.
#include <string>

#include "platform/ui/RenderEnvironment.hpp"
#include "platform/ui/View.hpp"

namespace platform {

struct DumpOptions {
    // A GeometryReader's content depends on the size it is offered; the dump
    // builds it for this nominal size, so a width reads as a share of 100.
    Size geometrySize{100, 100};
    // What texts are shown in; none: the process's current locale, zone and strings.
    const RenderEnvironment* environment = nullptr;
};

std::string dumpTree(const View& view, const DumpOptions& options = {});

// Pieces of the dump, shared with other text forms (layout dumps).
std::string describeElement(const Node& element, const DumpOptions& options = {});
std::string describeModifier(const Modifier& modifier);
std::string formatNumber(double value);
std::string quoted(std::string_view text); // in double quotes with JSON escapes
// Each line of `text` with `prefix` in front and a line break after, the last line's included.
std::string indented(std::string_view text, std::string_view prefix);

} // namespace platform
