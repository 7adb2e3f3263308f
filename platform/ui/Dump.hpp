#pragma once
// A stable text form of a view tree: one element per line, two spaces of
// indentation per level, each element named by the operation that makes it,
// its modifiers under it (each starting with a dot) in the order applied, then
// its children.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/RenderEnvironment.hpp"
#include "platform/ui/View.hpp"

namespace platform {

// What layout made of the GeometryReaders of a tree: the size each was given and
// the content it built for that size, in the order laid out.
class LaidOutReaders {
  public:
    void add(const Node* reader, Size size, View content);
    struct Reader {
        Size size;
        View content;
    };
    // The first answer for `reader` not taken yet: a view shown twice takes its
    // answers in tree order. None when layout never reached it.
    std::optional<Reader> take(const Node* reader);

  private:
    struct Entry {
        const Node* reader;
        Reader laidOut;
        bool taken = false;
    };
    std::vector<Entry> entries_;
};

struct DumpOptions {
    // A GeometryReader's content depends on the size layout gives it: the readers
    // of the laid-out tree show that size and that content. Without them, or for a
    // reader layout never reached, the reader says it is shown before layout and
    // has no content yet.
    LaidOutReaders* laidOut = nullptr;
    // What texts are shown in; none: the process's current locale, zone and strings.
    const RenderEnvironment* environment = nullptr;
    // The size of the reader being described (describeElement); none: before layout.
    std::optional<Size> geometrySize;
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
