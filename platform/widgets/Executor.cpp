#include "platform/widgets/Executor.hpp"

namespace platform {

namespace {
thread_local bool onGeneralExecutor = false;
} // namespace

void detail::enterGeneralExecutor() {
    onGeneralExecutor = true;
}

bool isGeneralExecutorThread() {
    return onGeneralExecutor;
}

} // namespace platform
