#pragma once
// How a record was made, kept beside its pictures as snapshot.json: the matrix as the
// record resolved it, and everything else that decides the pixels (the environment,
// this tool, the libraries and the fonts). verify takes the matrix from it unless an
// option says otherwise, and names every difference before its results.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/cli/Versions.hpp"
#include "host/snapshot/Matrix.hpp"

namespace host {

inline constexpr const char* provenanceName = "snapshot.json";

struct Provenance {
    // The matrix, each value as the command line writes it; no locale: the current one.
    std::vector<std::string> locales, appearances, textSizes, devices;
    int scale = 3;
    std::string now;
    // The rest, in a fixed order: the "environment" group (locale, time zone, layout
    // direction, strings), then pixelDecidingVersions().
    std::vector<VersionRow> rows;
};

// What decides the pixels now, besides the matrix: the context's environment, then
// pixelDecidingVersions() (each pinned font file hashed: a run asks once).
std::vector<VersionRow> provenanceRows(const CommandContext& context);

// What a run of `matrix` (built from `options`) records, with the rows of its context.
Provenance provenanceOf(const Matrix& matrix, const MatrixOptions& options, std::vector<VersionRow> rows);
std::string provenanceJson(const Provenance& provenance);
// Fails with exitDataError naming `shownPath` when the text is not a snapshot.json.
Result<Provenance, HostError> readProvenance(std::string_view json, const std::string& shownPath);

// Every value as a name and a text, for a report's properties: "locales", "en_US,de_DE".
std::vector<std::pair<std::string, std::string>> provenanceProperties(const Provenance& provenance);

// Fills each matrix option not given from `recorded`, and answers what to print before
// the results: each option given that overrides the record, and each part of the
// environment that differs from it ("time zone differs: recorded Europe/Berlin, now UTC");
// `now` is provenanceRows(context).
std::vector<std::string> followRecord(const Provenance& recorded, MatrixOptions& options,
                                      const CommandContext& context, const std::vector<VersionRow>& now);

} // namespace host
