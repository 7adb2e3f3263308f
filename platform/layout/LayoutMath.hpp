#pragma once
// The arithmetic of the layout pass, as pure functions: what a parent proposes,
// what a child chooses, where it ends up. The engine (Layout.hpp) only walks the
// tree and calls these.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "platform/ui/View.hpp"

namespace platform::layout {

// The platform's default amounts.
inline constexpr double defaultPadding = 16;
inline constexpr double defaultStackSpacing = 8;
// What a view that takes any size chooses when asked for its ideal size (no proposal).
inline constexpr double defaultIdealLength = 10;
// A linear progress bar: its track is this tall whatever it is offered.
inline constexpr double progressBarHeight = 4;

// A proposal: none in a dimension asks for the child's ideal size there.
struct ProposedSize {
    std::optional<double> width, height;
    friend bool operator==(const ProposedSize&, const ProposedSize&) = default;
};

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// ---- Alignment ------------------------------------------------------------------------

// Offset of a child of length `child` inside a container of length `container`.
double alignedOffset(HorizontalAlignment alignment, double container, double child);
double alignedOffset(VerticalAlignment alignment, double container, double child);
// Where a child of `child` size sits inside `container` with `alignment`.
Point alignedOrigin(Alignment alignment, Rect container, Size child);

// ---- Padding ---------------------------------------------------------------------------

// The insets of padding(edges, length); no length is the platform's default.
EdgeInsets paddingInsets(Edge edges, std::optional<double> length);
// What padding offers its content: the proposal less the insets, never below zero;
// an ideal-size request stays one.
ProposedSize insetProposal(ProposedSize proposal, EdgeInsets insets);
Size outsetSize(Size content, EdgeInsets insets);
Rect insetRect(Rect rect, EdgeInsets insets);

// ---- Frames ----------------------------------------------------------------------------

// frame(width:height:): the child is offered the fixed dimensions (the parent's
// proposal where none is fixed), and the frame takes the fixed dimensions or else
// the child's.
ProposedSize fixedFrameProposal(const FixedFrame& frame, ProposedSize proposal);
Size fixedFrameSize(const FixedFrame& frame, Size child);

// frame(minWidth:...maxHeight:), one dimension at a time. The child is offered the
// proposal clamped to the bounds (its ideal where no proposal is made); the frame
// then takes the child's size pulled towards the proposal by the bounds, so that an
// infinite maximum takes all of the proposal.
std::optional<double> flexibleProposal(std::optional<double> minimum, std::optional<double> ideal,
                                       std::optional<double> maximum, std::optional<double> proposed);
double flexibleLength(std::optional<double> minimum, std::optional<double> maximum,
                      std::optional<double> proposed, double child);
ProposedSize flexibleFrameProposal(const FlexibleFrame& frame, ProposedSize proposal);
Size flexibleFrameSize(const FlexibleFrame& frame, ProposedSize proposal, Size child);

// ---- Stacks ----------------------------------------------------------------------------

// The order in which a stack hands out room: least flexible child first (the
// difference between its largest and smallest length along the stack), ties in
// the order written.
std::vector<size_t> stackOrder(std::span<const double> minimum, std::span<const double> maximum);

// The lengths along the stack when `available` (spacing already taken off) is
// shared out: in stackOrder, each child is offered an equal part of what is left
// and `choose(index, offer)` says how much it takes.
template <class Choose>
std::vector<double> distributeStack(std::span<const double> minimum, std::span<const double> maximum,
                                    double available, Choose&& choose) {
    std::vector<double> lengths(minimum.size(), 0);
    double remaining = std::max(0.0, available);
    size_t left = minimum.size();
    for (size_t i : stackOrder(minimum, maximum)) {
        const double offer = remaining / static_cast<double>(left);
        lengths[i] = choose(i, offer);
        remaining = std::max(0.0, remaining - lengths[i]);
        --left;
    }
    return lengths;
}

// Total spacing of a stack of `count` children.
double stackSpacing(size_t count, std::optional<double> spacing);

// A Spacer's length along its stack.
double spacerLength(std::optional<double> minLength, std::optional<double> proposed);

// ---- Views with a size of their own ------------------------------------------------------

// A view that takes whatever it is offered (shapes, GeometryReader).
Size greedySize(ProposedSize proposal);

// A measured text's frame: rounded up to whole pixels at `scale` pixels per point,
// as the device snaps it, but never wider than offered when the text fits.
Size textFrameSize(Size measured, double offeredWidth, int scale);

// Width of the progress fill: value/total of the track, drawn clamped to the track.
double progressFillFraction(double value, double total);

} // namespace platform::layout
