#include "platform/layout/LayoutMath.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace platform::layout {

double alignedOffset(HorizontalAlignment alignment, double container, double child) {
    if (container == child) // also when both are infinite, where the difference is NaN
        return 0;
    switch (alignment) {
    case HorizontalAlignment::leading:
        return 0;
    case HorizontalAlignment::center:
        return (container - child) / 2;
    case HorizontalAlignment::trailing:
        return container - child;
    }
    return 0;
}

double alignedOffset(VerticalAlignment alignment, double container, double child) {
    if (container == child)
        return 0;
    switch (alignment) {
    case VerticalAlignment::top:
        return 0;
    case VerticalAlignment::center:
        return (container - child) / 2;
    case VerticalAlignment::bottom:
        return container - child;
    }
    return 0;
}

Point alignedOrigin(Alignment alignment, Rect container, Size child) {
    return {container.x + alignedOffset(alignment.horizontal, container.width, child.width),
            container.y + alignedOffset(alignment.vertical, container.height, child.height)};
}

EdgeInsets paddingInsets(Edge edges, std::optional<double> length) {
    const double l = length.value_or(defaultPadding);
    switch (edges) {
    case Edge::all:
        return {l, l, l, l};
    case Edge::top:
        return {l, 0, 0, 0};
    case Edge::bottom:
        return {0, 0, l, 0};
    case Edge::leading:
        return {0, l, 0, 0};
    case Edge::trailing:
        return {0, 0, 0, l};
    case Edge::vertical:
        return {l, 0, l, 0};
    case Edge::horizontal:
        return {0, l, 0, l};
    }
    return {};
}

ProposedSize insetProposal(ProposedSize proposal, EdgeInsets insets) {
    auto shrink = [](std::optional<double> length, double by) -> std::optional<double> {
        if (!length)
            return std::nullopt;
        return std::max(0.0, *length - by);
    };
    return {shrink(proposal.width, insets.leading + insets.trailing),
            shrink(proposal.height, insets.top + insets.bottom)};
}

Size outsetSize(Size content, EdgeInsets insets) {
    return {content.width + insets.leading + insets.trailing, content.height + insets.top + insets.bottom};
}

Rect insetRect(Rect rect, EdgeInsets insets) {
    return {rect.x + insets.leading, rect.y + insets.top,
            std::max(0.0, rect.width - insets.leading - insets.trailing),
            std::max(0.0, rect.height - insets.top - insets.bottom)};
}

ProposedSize fixedFrameProposal(const FixedFrame& frame, ProposedSize proposal) {
    return {frame.width ? frame.width : proposal.width, frame.height ? frame.height : proposal.height};
}

Size fixedFrameSize(const FixedFrame& frame, Size child) {
    return {frame.width.value_or(child.width), frame.height.value_or(child.height)};
}

std::optional<double> flexibleProposal(std::optional<double> minimum, std::optional<double> ideal,
                                       std::optional<double> maximum, std::optional<double> proposed) {
    if (!proposed)
        return ideal;
    double p = *proposed;
    if (minimum)
        p = std::max(p, *minimum);
    if (maximum)
        p = std::min(p, *maximum);
    return p;
}

double flexibleLength(std::optional<double> minimum, std::optional<double> maximum,
                      std::optional<double> proposed, double child) {
    const double p = proposed.value_or(child);
    if (minimum && maximum)
        return std::clamp(p, *minimum, std::max(*minimum, *maximum));
    if (minimum)
        return std::max(*minimum, std::min(child, p));
    if (maximum)
        return std::min(*maximum, std::max(child, p));
    return child;
}

ProposedSize flexibleFrameProposal(const FlexibleFrame& frame, ProposedSize proposal) {
    return {flexibleProposal(frame.minWidth, frame.idealWidth, frame.maxWidth, proposal.width),
            flexibleProposal(frame.minHeight, frame.idealHeight, frame.maxHeight, proposal.height)};
}

Size flexibleFrameSize(const FlexibleFrame& frame, ProposedSize proposal, Size child) {
    return {flexibleLength(frame.minWidth, frame.maxWidth, proposal.width, child.width),
            flexibleLength(frame.minHeight, frame.maxHeight, proposal.height, child.height)};
}

std::vector<size_t> stackOrder(std::span<const double> minimum, std::span<const double> maximum) {
    std::vector<size_t> order(minimum.size());
    std::iota(order.begin(), order.end(), size_t{0});
    auto flexibility = [&](size_t i) {
        // inf - inf is nan; a child with no upper bound is the most flexible.
        if (std::isinf(maximum[i]))
            return std::numeric_limits<double>::infinity();
        const double f = maximum[i] - minimum[i];
        return std::isnan(f) ? 0.0 : f; // keeps the order a strict one
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return flexibility(a) < flexibility(b); });
    return order;
}

double stackSpacing(size_t count, std::optional<double> spacing) {
    return count < 2 ? 0 : static_cast<double>(count - 1) * spacing.value_or(defaultStackSpacing);
}

double spacerLength(std::optional<double> minLength, std::optional<double> proposed) {
    const double minimum = minLength.value_or(0);
    return std::max(minimum, proposed.value_or(minimum));
}

Size greedySize(ProposedSize proposal) {
    return {proposal.width.value_or(defaultIdealLength), proposal.height.value_or(defaultIdealLength)};
}

Size textFrameSize(Size measured, double offeredWidth, int scale) {
    const double pixels = std::clamp(scale, 1, 3);
    // A measurement a hair over a pixel (a sum of per-em fractions) stays on it.
    auto snapped = [pixels](double points) { return std::ceil(points * pixels - 1e-9) / pixels; };
    double width = snapped(measured.width);
    if (width > offeredWidth && measured.width <= offeredWidth)
        width = offeredWidth;
    return {width, snapped(measured.height)};
}

double progressFillFraction(double value, double total) {
    if (!(total > 0) || std::isnan(value))
        return 0;
    return std::clamp(value / total, 0.0, 1.0);
}

} // namespace platform::layout
