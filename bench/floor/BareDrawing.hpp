#pragma once
// The floor for drawing: the workout Lock Screen and the plan-download expanded
// island painted straight onto a cairo surface with pango, at the positions our
// layout gives them, with the same fonts, texts, colours and shapes, and with no
// view tree, no layout and no measuring beyond what drawing itself needs.
#include <cstdint>
#include <memory>
#include <string>

namespace bare {

struct WorkoutFrame {
    std::string clock;    // "12:34"
    std::string exercise; // "Bench Press"
    std::string setInfo;  // "Set 2 of 4"
    std::string setTarget;
    double fraction = 0;
};

struct DownloadFrame {
    int64_t percent = 0;
    int64_t completed = 0, total = 0;
};

// One drawn picture; holds the surface until it goes.
class Picture {
  public:
    struct Impl;
    explicit Picture(std::unique_ptr<Impl> impl);
    Picture(Picture&&) noexcept;
    ~Picture();
    int width() const;
    int height() const;
    int stride() const; // bytes per row of premultiplied ARGB
    const unsigned char* data() const;
    bool writePng(const std::string& path) const; // for looking at it beside ours

  private:
    std::unique_ptr<Impl> impl_;
};

// False when the font files are missing.
bool loadFonts();

Picture drawWorkoutLockScreen(const WorkoutFrame& frame, int scale);
Picture drawPlanDownloadExpanded(const DownloadFrame& frame, int scale);

} // namespace bare
