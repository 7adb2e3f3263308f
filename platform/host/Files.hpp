#pragma once
// Reading inputs and writing outputs whole: an output is written under a
// temporary name beside its target and renamed into place, so a reader never
// sees half a file and a failed run leaves the previous file untouched.
#include <istream>
#include <string>

#include "platform/foundation/Result.hpp"
#include "platform/host/Host.hpp"

namespace platform::host {

// The most one input may hold: far above any record the system sends (a few KB),
// low enough that a stream without end cannot exhaust memory.
inline constexpr size_t maxInputBytes = size_t(64) << 20;

// A path, or "-" / empty for standard input. Fails with exitNoInput naming the path
// and the system's reason (a folder, a closed stream), or with exitDataError when it
// holds more than `limit` bytes: reading stops there.
Result<std::string, HostError> readInput(const std::string& path, std::istream& standardInput,
                                         size_t limit = maxInputBytes);

// Fails with exitCantCreate naming the path and the system's reason. A symbolic link
// is followed and its target replaced; something other than a regular file (a
// device, a FIFO) is written into directly; an existing file keeps its permissions.
// A run that writes many files passes Sync::later and syncs their file system once
// at its end (OutputFolder.hpp): a sync per file costs more than the drawing.
enum class Sync { now, later };
Status<HostError> writeFileAtomically(const std::string& path, std::string_view contents,
                                      Sync sync = Sync::now);

} // namespace platform::host
