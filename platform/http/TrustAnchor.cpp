/*
 * Holds one process-wide PEM text behind a mutex; readers get their own copy, which later changes
 * leave alone.
 */
#include "platform/http/TrustAnchor.h"

#include <mutex>

namespace corvane::http {
namespace {

std::mutex g_anchorMutex;
std::string g_anchor;  // guarded by g_anchorMutex

}  // namespace

void SetTestTrustAnchor(std::string pem) {
  std::lock_guard lock(g_anchorMutex);
  g_anchor = std::move(pem);
}

std::string TestTrustAnchor() {
  std::lock_guard lock(g_anchorMutex);
  return g_anchor;
}

}  // namespace corvane::http
