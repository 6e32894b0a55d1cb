/*
 * Ends the process for a failed MUST after printing the expression and its context.
 */
#include "platform/os/Result.h"

#include <cstdio>
#include <cstdlib>

namespace corvane::detail {

void MustFailedImpl(const char* expr, const std::string& context) {
  std::fprintf(stderr, "MUST(%s) failed: %s\n", expr, context.c_str());
  std::abort();
}

}  // namespace corvane::detail
