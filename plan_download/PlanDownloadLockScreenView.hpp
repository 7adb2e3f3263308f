#pragma once
// The plan download on the Lock Screen: status symbol and percentage, title, bar and item count.
#include "contracts/PlanDownloadActivity.hpp"
#include "platform/ui/View.hpp"
#include "platform/widgets/Activity.hpp"

namespace mavelo {

platform::View
planDownloadLockScreenView(const platform::ActivityViewContext<PlanDownloadActivityAttributes>& context);

} // namespace mavelo
