#pragma once
// What `preview` and `snapshot` render: every case × presentation at every point of
// the matrix the options name, split into shards and spread over jobs on several threads.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/cli/Host.hpp"
#include "host/snapshot/Cases.hpp"
#include "host/snapshot/PictureHash.hpp"
#include "platform/layout/Canvas.hpp"

namespace host {

// The clock every render reads unless --now names another moment: a gallery or a
// snapshot never depends on when it was made.
inline constexpr const char* defaultNow = "2026-03-29T09:41:00+00:00";

struct MatrixOptions {
    std::string casesFolder; // empty: the built-in samples
    std::vector<std::string> locales;
    std::vector<std::string> appearances; // "dark", "light"
    std::vector<std::string> textSizes;   // "xSmall" ... "AX5"
    std::vector<std::string> devices;     // device classes by screen width: "393", "430"
    std::vector<std::string> widths;      // no longer taken: refused, naming --devices
    std::string now;
    int scale = 0;     // 0: 3, or what a record names
    std::string shard; // "K/N"
    int jobs = 0;      // 0: one per core
};
void addMatrixOptions(CLI::App& command, MatrixOptions& options);

// Checks an option's value is a whole number from `least` to `most` in decimal digits,
// and passes it on in that form: a sign, a fraction, another base or a value past the
// range is a usage error naming the option (never a negative count read as a huge one).
CLI::Validator wholeNumber(uint64_t least, uint64_t most);

// One combination of the matrix's values.
struct MatrixPoint {
    std::string locale; // empty: the current locale
    layout::SystemAppearance appearance;
    DeviceClass device = defaultDeviceClass;
    std::string folder; // every value that varies, "" when none does: "de_DE-light-AX3-430pt"
};

// One picture: a case's presentation at a point.
struct Shot {
    size_t point = 0, caseIndex = 0, presentation = 0;
    std::string path;  // relative, without extension: "de_DE/workout/rest-lock-screen"
    std::string where; // names it in findings: "workout rest lock-screen"
};

struct Matrix {
    std::vector<SnapshotCase> cases;
    std::vector<MatrixPoint> points;
    std::vector<Shot> shots;      // the whole matrix, in order
    std::vector<size_t> mine;     // the shard's shots, as indices into `shots`
    size_t shard = 1, shards = 1; // which of how many shares `mine` is
    int scale = 3;
    int jobs = 1;
    // What every point starts from: the command's environment at the matrix's now.
    RenderEnvironment environment;
    std::optional<LayoutDirection> layoutDirection; // none: each locale's own

    // The environment a point is shown in.
    RenderEnvironment environmentAt(const MatrixPoint& point) const;
};

// `base` shown in `locale` (empty: the base's own) and `appearance`, in `layoutDirection`
// when one is given (else the locale's own).
RenderEnvironment environmentFor(const RenderEnvironment& base, const std::string& locale,
                                 const layout::SystemAppearance& appearance,
                                 std::optional<LayoutDirection> layoutDirection);

// Decodes the cases at the matrix's now and checks the values. Fails with exitUsage for
// a value it does not know, as loadCases does for a case; warns about each locale as
// CommandContext::warnAboutLocale does.
Result<Matrix, HostError> buildMatrix(CommandContext& context, const MatrixOptions& options);

// Lays a shot out at its point: the case's views are built in a RenderScope of the
// point's environment, once per case and point. One per job.
class ShotLayout {
  public:
    explicit ShotLayout(const Matrix& matrix) : matrix_(matrix) {}
    Result<layout::CanvasLayout, HostError> layOut(const Shot& shot);

  private:
    const Matrix& matrix_;
    size_t point_ = size_t(-1), case_ = size_t(-1);
    std::vector<Presentation> presentations_;
};

// What a job answers for one shot.
struct ShotResult {
    ExitStatus status = exitOk; // a failure's exit status
    std::string error;
    double width = 0, height = 0;
    layout::Rect shown;
    std::vector<std::string> findings; // formatted, naming the shot
    size_t informational = 0;          // of those, the informational ones (--strict=all counts them)
    std::string accessibilityChange;   // verify: the first line a screen reader says differently
    int outcome = 0;                   // the command's own verdict
    std::string reason;                // what the verdict rests on, when it needs saying
    size_t differingPixels = 0;
    int largestDifference = 0;
    bool sameSize = true;
    std::vector<std::string> files;         // written, relative to the command's output folder
    std::vector<std::string> texts;         // other files written there, not pictures
    std::vector<std::pair<int, int>> sizes; // each PNG of `files`, in pixels
    std::optional<PictureHash> hash;        // of the reference a record wrote
    double seconds = 0;                     // the shot's own time, rendering to writing
};

// Runs `work` on every shot of the shard on `matrix.jobs` threads, this one among
// them, and answers the results in the shard's order. `progress` sees each result as
// it comes, one at a time. An exception from `work` stops the run and is thrown
// again here once every job has stopped; a crash names the shot it happened on.
Result<std::vector<ShotResult>, HostError>
runShots(const Matrix& matrix, const std::function<ShotResult(const Shot&, ShotLayout&)>& work,
         const std::function<void(const Shot&)>& progress);

// How many processors this process may run on: the default of --jobs.
int usableProcessors();

} // namespace host
