#pragma once
// The host plays the phone system's part for a bundle, so it speaks the platform's
// vocabulary (views, widgets, dates, results) without qualifying every name.
namespace platform {}

namespace host {
using namespace platform; // NOLINT(google-build-using-namespace): the host's own vocabulary
} // namespace host
