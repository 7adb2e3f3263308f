#include "platform/ui/TreeWalk.hpp"

namespace platform {

std::vector<View> childrenOf(const Node& element, Size geometrySize) {
    if (const auto* s = std::get_if<StackNode>(&element))
        return s->children;
    if (const auto* t = std::get_if<TupleNode>(&element))
        return t->children;
    if (const auto* l = std::get_if<std::shared_ptr<const LinkNode>>(&element))
        return {(*l)->label};
    if (const auto* g = std::get_if<GeometryReaderNode>(&element))
        return {g->content ? g->content(GeometryProxy{geometrySize}) : View()};
    return {};
}

namespace {
void walk(const View& view, const std::function<void(const Unwrapped&, int)>& visit, Size geometrySize,
          int depth) {
    const Unwrapped u = unwrap(view);
    visit(u, depth);
    for (const View& child : childrenOf(*u.element, geometrySize))
        walk(child, visit, geometrySize, depth + 1);
}
} // namespace

void walkTree(const View& view, const std::function<void(const Unwrapped&, int depth)>& visit,
              Size geometrySize) {
    walk(view, visit, geometrySize, 0);
}

} // namespace platform
