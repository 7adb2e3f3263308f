#pragma once
// The gallery's index.html: one section per matrix point, each state's records
// beside the pictures of its presentations, and everything a picture loses up front.
#include <string>
#include <vector>

#include "host/snapshot/Cases.hpp"
#include "platform/layout/Layout.hpp"

namespace host {

struct GalleryPicture {
    std::string caption;       // the presentation's name
    std::string png, svg;      // relative to the page
    std::string accessibility; // the accessibility picture, relative to the page; "" when not drawn
    double width = 0, height = 0;
    layout::Rect shown;                // what the system shows of the content, in points
    std::vector<std::string> findings; // formatted
};

struct GalleryEntry {
    const SnapshotCase* state = nullptr;
    std::vector<GalleryPicture> pictures; // in the case's order of presentations
};

// One point of the matrix.
struct GallerySection {
    std::string title; // "de_DE", empty when the matrix has one point
    std::string lang;  // BCP 47: "de-DE"
    bool rightToLeft = false;
    std::string idPrefix; // makes anchors unique across sections
    std::vector<GalleryEntry> entries;
};

std::string galleryPage(const std::vector<GallerySection>& sections, int scale);

} // namespace host
