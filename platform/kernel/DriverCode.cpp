/*
 * Keeps one current driver per thread; each scope restores the one before it, so nested driver
 * calls unwind correctly.
 */
#include "platform/kernel/DriverCode.h"

namespace corvane::kernel {
namespace {
thread_local DRIVER_OBJECT* t_driver = nullptr;
}

ScopedDriverCode::ScopedDriverCode(DRIVER_OBJECT* driver) : m_previous(t_driver) { t_driver = driver; }
ScopedDriverCode::~ScopedDriverCode() { t_driver = m_previous; }

DRIVER_OBJECT* CurrentDriver() { return t_driver; }

}  // namespace corvane::kernel
