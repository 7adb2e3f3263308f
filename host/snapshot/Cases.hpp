#pragma once
// The states a gallery or a snapshot run shows: the bundle's built-in samples, or
// a cases folder of the app engineers' own records:
//   CASES/workout/attributes.json     the activity's attributes
//   CASES/workout/<name>.json         one content state per file
//   CASES/plan-download/<name>.json   likewise (an activity's folder, by its command name)
//   CASES/home/<name>.json            {"date": "<ISO 8601 with offset>", "favoriteEmoji": "…"}
#include <functional>
#include <string>
#include <vector>

#include "host/cli/Host.hpp"
#include "platform/widgets/Presentation.hpp"

namespace host {

struct CaseRecord {
    std::string label; // "attributes", "state", "entry"
    std::string json;
};

// One state of one widget. Its presentations are built when asked for, under the
// locale and clock of the render they are for.
struct SnapshotCase {
    std::string widget;     // the command-line name, also the folder
    std::string widgetType; // as the bundle lists it
    std::string name;
    std::string slug; // unique within the widget's folder
    std::vector<CaseRecord> records;
    std::vector<Presentation::Kind> kinds; // what `present` builds, in order
    std::function<std::vector<Presentation>()> present;
};

// A file-name-safe form of a name: "complete at 40 %" -> "complete-at-40".
std::string slugOf(std::string_view name);

// The samples the bundle declares, and for the home widget its placeholder and the
// timeline it gives now (Date::now()). Fails with exitSoftware when a sample does not decode.
Result<std::vector<SnapshotCase>, HostError> builtInCases(const std::vector<AnyWidget>& widgets);

// The cases of a folder, in the bundle's widget order and by file name within a
// widget. A file that does not decode fails with exitDataError naming its path, the
// key and what is wrong; a folder that cannot be read with exitNoInput.
Result<std::vector<SnapshotCase>, HostError> loadCases(const std::vector<AnyWidget>& widgets,
                                                       const std::string& folder);

} // namespace host
