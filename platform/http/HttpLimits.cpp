/*
 * Keeps one process-wide set of response limits behind a mutex and passes it by copy, so readers
 * never see half an update.
 */
#include "platform/http/HttpLimits.h"

#include <mutex>

namespace corvane::http {
namespace {

std::mutex g_limitsMutex;
ResponseLimits g_limits;

}  // namespace

ResponseLimits CurrentResponseLimits() {
  std::lock_guard lock(g_limitsMutex);
  return g_limits;
}

void SetResponseLimits(const ResponseLimits& limits) {
  std::lock_guard lock(g_limitsMutex);
  g_limits = limits;
}

}  // namespace corvane::http
