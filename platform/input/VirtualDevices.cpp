/*
 * Builds the two device layouts, creates both devices and passes each write to one of them. The
 * write methods take a shared pointer copy under the mutex and call the device after the lock is
 * dropped, so slow device output does not block other callers here. Without an open device they
 * return NotFound.
 */
#include "platform/input/VirtualDevices.h"

namespace corvane::input {
namespace {

// Buttons are listed as EV_KEY codes and motion as EV_REL codes, the two event types this mouse
// can send.
VirtualDeviceLayout MouseLayout() {
  VirtualDeviceLayout layout{"Corvane virtual mouse", VirtualDevices::kVendorId, VirtualDevices::kMouseProductId, {}};
  for (std::uint16_t code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA}) layout.codes.push_back({EV_KEY, code});
  for (std::uint16_t code : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL}) layout.codes.push_back({EV_REL, code});
  return layout;
}

// Every key of a keyboard with its media keys; no buttons, so the desktop takes it for a keyboard.
VirtualDeviceLayout KeyboardLayout() {
  VirtualDeviceLayout layout{"Corvane virtual keyboard", VirtualDevices::kVendorId, VirtualDevices::kKeyboardProductId, {}};
  // Runs from KEY_ESC (1) up to but not including BTN_MISC (0x100), so codes 1 to 255 are
  // declared.
  for (std::uint16_t code = KEY_ESC; code < BTN_MISC; ++code) layout.codes.push_back({EV_KEY, code});
  return layout;
}

}  // namespace

// Any earlier pair is closed first. Both devices are held in locals until both exist: if the
// keyboard fails, the local mouse is destroyed on return and the members stay null.
Status VirtualDevices::Open(InputSystem& system) {
  Close();
  auto mouse = VirtualInputDevice::Create(system, MouseLayout());
  if (!mouse.IsOk()) return mouse.GetError();
  auto keyboard = VirtualInputDevice::Create(system, KeyboardLayout());
  if (!keyboard.IsOk()) return keyboard.GetError();
  std::lock_guard lock(m_mutex);
  m_mouse = std::move(mouse).Value();
  m_keyboard = std::move(keyboard).Value();
  return Status::Ok();
}

void VirtualDevices::Close() {
  std::shared_ptr<VirtualInputDevice> mouse;
  std::shared_ptr<VirtualInputDevice> keyboard;
  {
    // Only the pointers move under the lock. The device destructors, which write releases, run
    // after it is dropped, or later if a writer still holds a copy.
    std::lock_guard lock(m_mutex);
    mouse = std::move(m_mouse);
    keyboard = std::move(m_keyboard);
  }
  // Each releases what it holds as it goes.
}

bool VirtualDevices::IsOpen() const {
  std::lock_guard lock(m_mutex);
  // The mouse alone answers for both, since the two pointers are set and cleared together under
  // the mutex.
  return m_mouse != nullptr;
}

void VirtualDevices::ReleaseAll() {
  if (const auto mouse = MouseDevice()) (void)mouse->ReleaseAll();
  if (const auto keyboard = KeyboardDevice()) (void)keyboard->ReleaseAll();
}

std::shared_ptr<VirtualInputDevice> VirtualDevices::MouseDevice() const {
  std::lock_guard lock(m_mutex);
  return m_mouse;
}

std::shared_ptr<VirtualInputDevice> VirtualDevices::KeyboardDevice() const {
  std::lock_guard lock(m_mutex);
  return m_keyboard;
}

Status VirtualDevices::WriteMouse(std::span<const input_event> events) {
  const auto mouse = MouseDevice();
  if (!mouse) return MakeError(ErrorCode::NotFound, "no virtual mouse");
  return mouse->Write(events);
}

Status VirtualDevices::WriteKeyboard(std::span<const input_event> events) {
  const auto keyboard = KeyboardDevice();
  if (!keyboard) return MakeError(ErrorCode::NotFound, "no virtual keyboard");
  return keyboard->Write(events);
}

Status VirtualDevices::Key(std::uint16_t code, bool down) {
  const auto keyboard = KeyboardDevice();
  if (!keyboard) return MakeError(ErrorCode::NotFound, "no virtual keyboard");
  return keyboard->Key(code, down);
}

Status VirtualDevices::Button(std::uint16_t code, bool down) {
  const auto mouse = MouseDevice();
  if (!mouse) return MakeError(ErrorCode::NotFound, "no virtual mouse");
  // Linux reports mouse buttons as EV_KEY events, so the device's Key method serves for them too.
  return mouse->Key(code, down);
}

}  // namespace corvane::input
