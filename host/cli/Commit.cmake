# Writes OUT, the source of buildCommit(): the checkout's commit as git describes it, "-dirty"
# when the tree had changes, "unknown" outside a git checkout (a source archive). Run at every
# build; the file is rewritten only when the commit changed, so nothing else recompiles.
execute_process(COMMAND git -C ${SOURCE} describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit unknown)
endif()
file(CONFIGURE OUTPUT ${OUT} @ONLY CONTENT [=[
// Written at build time by host/cli/Commit.cmake.
#include "host/cli/Versions.hpp"

std::string_view host::buildCommit() {
    return "@commit@";
}
]=])
