/*
 * Keeps a nesting depth per thread that scopes raise and lower, so an inner scope's end leaves the
 * outer mark in place and other threads are unaffected.
 */
#include "platform/kernel/PacketPath.h"

#include "platform/kernel/Bugcheck.h"

#include <cstdio>

namespace corvane::kernel {
namespace {
thread_local int t_depth = 0;
}

ScopedPacketPath::ScopedPacketPath() { ++t_depth; }
ScopedPacketPath::~ScopedPacketPath() { --t_depth; }

bool OnPacketPath() { return t_depth > 0; }

void CheckNotOnPacketPath(const char* what) {
  if (t_depth == 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s on the packet path", what);
  Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, text);
}

}  // namespace corvane::kernel
