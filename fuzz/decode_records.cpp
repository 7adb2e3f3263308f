// Decodes arbitrary bytes as one of the four activity records; whatever decodes
// must encode and decode again to an equal record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contracts/PlanDownloadActivity.hpp"
#include "contracts/WorkoutActivity.hpp"
#include "platform/foundation/JsonCoding.hpp"

namespace {

template <class T, class Equal> void roundTrip(std::string_view text, Equal equal) {
    auto decoded = platform::decodeJson<T>(text);
    if (!decoded) {
        (void)decoded.error().describe();
        return;
    }
    auto encoded = platform::encodeJson(*decoded);
    if (!encoded)
        std::abort(); // decoded numbers are finite, so encoding cannot fail
    auto again = platform::decodeJson<T>(*encoded);
    if (!again || !equal(*decoded, *again))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    using mavelo::PlanDownloadActivityAttributes;
    using mavelo::WorkoutActivityAttributes;
    switch (data[0] % 4) {
    case 0:
        roundTrip<WorkoutActivityAttributes>(text, [](const auto& a, const auto& b) {
            return a.workoutTitle == b.workoutTitle && a.dayTitle == b.dayTitle;
        });
        break;
    case 1:
        roundTrip<WorkoutActivityAttributes::ContentState>(
            text, [](const auto& a, const auto& b) { return a == b && a.hashValue() == b.hashValue(); });
        break;
    case 2:
        roundTrip<PlanDownloadActivityAttributes>(text, [](const auto&, const auto&) { return true; });
        break;
    case 3:
        roundTrip<PlanDownloadActivityAttributes::ContentState>(
            text, [](const auto& a, const auto& b) { return a == b && a.hashValue() == b.hashValue(); });
        break;
    }
    return 0;
}
