#pragma once
// Walking a view tree: the one place that knows which elements hold other views.
// The dump, the tests and anything else that reads a tree back go through it.
#include <functional>
#include <vector>

#include "platform/ui/View.hpp"

namespace platform {

// The views an element holds, in order. A GeometryReader's content depends on the
// size it is offered: it is built for `geometrySize`.
std::vector<View> childrenOf(const Node& element, Size geometrySize);

// Calls `visit` for the view and every view below it, depth first in tree order,
// with each one unwrapped and its depth (0 for `view`).
void walkTree(const View& view, const std::function<void(const Unwrapped&, int depth)>& visit,
              Size geometrySize = {100, 100});

} // namespace platform
