#pragma once
// Reading inputs and writing outputs whole: an output is written under a
// temporary name beside its target and renamed into place, so a reader never
// sees half a file and a failed run leaves the previous file untouched.
#include <istream>
#include <string>

#include "platform/foundation/Result.hpp"
#include "platform/host/Host.hpp"

namespace platform::host {

// A path, or "-" / empty for standard input. Fails with exitNoInput naming the path.
Result<std::string, HostError> readInput(const std::string& path, std::istream& standardInput);

// Fails with exitCantCreate naming the path and the system's reason.
Status<HostError> writeFileAtomically(const std::string& path, std::string_view contents);

} // namespace platform::host
