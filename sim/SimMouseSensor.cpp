// The mouse's sensor registers behind its vendor requests, its DPI button and its presses.

#include "sim/SimMouse.h"

#include "platform/kernel/KernelMachine.h"
#include "platform/kernel/MouseContracts.h"
#include "platform/peers/HidFilterDriver.h"
#include "platform/peers/KeyboardFilterDriver.h"

#include <functional>

namespace corvane::sim {

namespace {

constexpr std::uint8_t kBankRegister = 0x7F;
constexpr std::uint8_t kLockRegister = 0x09;
// In bank 0 the low three bits hold the current stage, which PressDpiButton advances.
constexpr std::uint8_t kStageRegister = 0x02;
// In bank 1 the top two bits choose the number of stages: 1 means four, any other value three.
constexpr std::uint8_t kStageBitsRegister = 0x08;

}  // namespace

// Register state shared by the mouse and the filter callback that OnPlug registers. A running
// transfer holds its own shared_ptr, so the state outlives a mouse destroyed meanwhile.
struct SimMouse::Sensor {
  mutable std::mutex mutex;
  std::array<std::array<std::uint8_t, 256>, 2> banks{};  // guarded by mutex
  std::size_t refused = 0;                               // guarded by mutex
  std::size_t transfers = 0;                             // guarded by mutex
  // Countdown to the transfer that fails with failError: 1 hits the next one, 0 means none is due.
  std::size_t failIn = 0;                                // guarded by mutex
  DWORD failError = ERROR_GEN_FAILURE;                   // guarded by mutex
  std::size_t hookIn = 0;                                // guarded by mutex
  std::function<void()> hook;                            // guarded by mutex

  // The caller holds mutex. A selector other than 1 means bank 0, so the index stays within the
  // two banks.
  int Bank() const { return banks[0][kBankRegister] == 1 ? 1 : 0; }

  DWORD Transfer(const peers::UsbSetupPacket& setup, std::span<std::uint8_t> reply, DWORD* replied) {
    std::function<void()> run;
    {
      std::lock_guard lock(mutex);
      // The hook is moved out under the lock and run after its release, so it can call Register or
      // SetTransferHook, which take the same non-recursive mutex. Moving it also makes it run
      // once.
      if (hookIn != 0 && --hookIn == 0) run = std::move(hook);
    }
    if (run) run();
    std::lock_guard lock(mutex);
    // Counted ahead of the checks, so Transfers() includes failed and rejected requests.
    ++transfers;
    if (failIn != 0 && --failIn == 0) return failError;
    *replied = 0;
    // The mask keeps the type bits: 0xC0 and 0x40 both give 0x40, while a standard request such as
    // 0x80 gives 0.
    if ((setup.bmRequestType & 0x60) != 0x40) return ERROR_GEN_FAILURE;  // vendor requests only
    // These requests succeed with zero bytes replied and touch no register.
    if (setup.bRequest == 6 || (setup.bRequest == 1 && setup.wValue == 0)) return ERROR_SUCCESS;
    if (setup.bRequest != 1 || setup.wValue != 0x0100) return ERROR_GEN_FAILURE;
    // The low byte of wIndex is the register and the high byte the value: writing 0x017F puts 1 in
    // register 0x7F and so selects bank 1.
    const std::uint8_t reg = static_cast<std::uint8_t>(setup.wIndex & 0xFF);
    const std::uint8_t value = static_cast<std::uint8_t>(setup.wIndex >> 8);
    if (setup.IsDeviceToHost()) {
      if (setup.wLength == 0 || reply.empty()) return ERROR_SUCCESS;
      reply[0] = reg == kBankRegister ? banks[0][kBankRegister] : banks[Bank()][reg];
      *replied = 1;
      return ERROR_SUCCESS;
    }
    // The selector is mirrored into both banks. It and the lock register are accepted even while
    // the lock holds; otherwise the lock could not be opened.
    if (reg == kBankRegister) {
      banks[0][kBankRegister] = value;
      banks[1][kBankRegister] = value;
    } else if (reg == kLockRegister) {
      banks[Bank()][kLockRegister] = value;
      // The lock test below reads bank 0, so an unlock written while bank 1 is selected has to be
      // copied there.
      banks[0][kLockRegister] = value;
    } else if (banks[0][kLockRegister] != kUnlockValue) {
      // The transfer still returns ERROR_SUCCESS; the refusal shows in RefusedWrites() or when the
      // register is read back.
      ++refused;  // the write lock holds
    } else {
      banks[Bank()][reg] = value;
    }
    return ERROR_SUCCESS;
  }
};

std::shared_ptr<SimMouse::Sensor> SimMouse::NewSensor() { return std::make_shared<Sensor>(); }

std::uint8_t SimMouse::Register(int bank, std::uint8_t reg) const {
  std::lock_guard lock(m_sensor->mutex);
  return m_sensor->banks[bank == 1 ? 1 : 0][reg];
}

// Bypasses the write lock and the mirroring, so setting the selector or lock register in bank 1
// alone changes neither the selected bank nor the lock state.
void SimMouse::SetRegister(int bank, std::uint8_t reg, std::uint8_t value) {
  std::lock_guard lock(m_sensor->mutex);
  m_sensor->banks[bank == 1 ? 1 : 0][reg] = value;
}

std::size_t SimMouse::RefusedWrites() const {
  std::lock_guard lock(m_sensor->mutex);
  return m_sensor->refused;
}

std::size_t SimMouse::Transfers() const {
  std::lock_guard lock(m_sensor->mutex);
  return m_sensor->transfers;
}

// Counts from the next transfer and fails once; an nth of 0 cancels a pending failure.
void SimMouse::FailTransfer(std::size_t nth, DWORD error) {
  std::lock_guard lock(m_sensor->mutex);
  m_sensor->failIn = nth;
  m_sensor->failError = error;
}

void SimMouse::SetTransferHook(std::size_t nth, std::function<void()> hook) {
  std::lock_guard lock(m_sensor->mutex);
  m_sensor->hookIn = nth;
  m_sensor->hook = std::move(hook);
}

void SimMouse::PressDpiButton() {
  {
    std::lock_guard lock(m_sensor->mutex);
    const int stages = (m_sensor->banks[1][kStageBitsRegister] >> 6) == 1 ? 4 : 3;
    std::uint8_t& current = m_sensor->banks[0][kStageRegister];
    // With four stages 0x13 becomes 0x10: the low bits 3 + 1 wrap to 0 and the upper five bits are
    // kept.
    current = static_cast<std::uint8_t>((current & 0xF8) | (((current & 7) + 1) % stages));
  }
  (void)SendEventUsage(kStateChangedUsage);
}

void SimMouse::AttachKernel(kernel::KernelMachine* machine) {
  std::lock_guard lock(m_mutex);
  m_kernel = machine;
}

std::shared_ptr<kernel::MouseStack> SimMouse::Stack() const {
  std::lock_guard lock(m_mutex);
  return m_stack;
}

void SimMouse::OnPlug(bool plugged) {
  if (plugged) {
    // A weak pointer keeps the registered callback from extending the sensor's life; once the
    // sensor is gone, requests get ERROR_DEVICE_NOT_CONNECTED.
    std::weak_ptr<Sensor> weak = m_sensor;
    peers::HidFilterDriver::Instance().AttachDevice(
        [weak](const peers::UsbSetupPacket& setup, std::span<const std::uint8_t>, std::span<std::uint8_t> reply,
               DWORD* replied) -> DWORD {
          const std::shared_ptr<Sensor> sensor = weak.lock();
          if (!sensor) return ERROR_DEVICE_NOT_CONNECTED;
          return sensor->Transfer(setup, reply, replied);
        });
    kernel::KernelMachine* machine = nullptr;
    {
      // m_mutex covers just the pointer copy. Plug runs unlocked, and its stack is stored under a
      // second lock.
      std::lock_guard lock(m_mutex);
      machine = m_kernel;
    }
    if (machine == nullptr || machine->Filter() == nullptr) return;  // no filter: no stack
    kernel::MouseStackOptions options;
    options.hardwareIds = kernel::HidMouseHardwareIds(L"VID_320F&PID_2003&REV_0105");
    kernel::PlugResult result = machine->Plug(options);
    std::lock_guard lock(m_mutex);
    m_stack = std::move(result.stack);
    return;
  }
  peers::HidFilterDriver::Instance().AttachDevice(nullptr);
  std::shared_ptr<kernel::MouseStack> stack;
  kernel::KernelMachine* machine = nullptr;
  {
    std::lock_guard lock(m_mutex);
    // Emptying m_stack before Unplug means a later PressButton finds no stack and returns false.
    stack = std::move(m_stack);
    machine = m_kernel;
  }
  if (machine != nullptr && stack) machine->Unplug(stack);
}

bool SimMouse::PressButton(int button, bool down) {
  if (button < 0 || button >= 5 || !IsPlugged()) return false;
  const std::shared_ptr<kernel::MouseStack> stack = Stack();
  if (!stack) return false;
  MOUSE_INPUT_DATA packet{};
  packet.ButtonFlags = down ? kernel::kButtonDownFlags[static_cast<std::size_t>(button)]
                            : kernel::kButtonUpFlags[static_cast<std::size_t>(button)];
  return stack->Port().Deliver(std::span<const MOUSE_INPUT_DATA>(&packet, 1));
}

// True means the stroke was offered to the filter, not that it got through; strokes that pass are
// kept for PassedKeys.
bool SimMouse::StrokeKey(int key, bool down) {
  if (key < 0 || key > 1 || !IsPlugged()) return false;
  // Left Ctrl 0x1D; left Windows 0x5B with the E0 prefix.
  const std::uint16_t make = key == 0 ? 0x1D : 0x5B;
  const std::uint16_t flags = static_cast<std::uint16_t>((key == 0 ? 0 : KEY_FLAG_E0) | (down ? 0 : KEY_FLAG_BREAK));
  if (peers::KeyboardFilterDriver::Instance().FilterKeyStroke(make, flags) == peers::FilterVerdict::Pass) {
    std::lock_guard lock(m_mutex);
    m_passedKeys.push_back({make, flags});
  }
  return true;
}

bool SimMouse::SendConsumerKey(bool down) {
  if (!IsPlugged()) return false;
  // Report 2 with the usage 0x0223, or the empty report of the release.
  std::vector<std::uint8_t> report(7, 0);
  report[0] = 0x02;
  if (down) {
    // The usage is stored low byte first, so 0x0223 becomes 0x23, 0x02.
    report[1] = 0x23;
    report[2] = 0x02;
  }
  if (peers::HidFilterDriver::Instance().FilterInputReport(report) == peers::FilterVerdict::Pass) {
    std::lock_guard lock(m_mutex);
    m_passedConsumer.push_back(report);
  }
  return true;
}

// A packet counts once if it has at least one of the given bits, so a mask of 0 counts nothing.
std::size_t SimMouse::ButtonPacketsWithFlags(std::uint16_t flags) const {
  const std::shared_ptr<kernel::MouseStack> stack = Stack();
  if (!stack) return 0;
  std::size_t n = 0;
  for (const MOUSE_INPUT_DATA& p : stack->Class().Packets()) n += (p.ButtonFlags & flags) != 0;
  return n;
}

std::vector<SimMouse::PassedKey> SimMouse::PassedKeys() const {
  std::lock_guard lock(m_mutex);
  return m_passedKeys;
}

std::vector<std::vector<std::uint8_t>> SimMouse::PassedConsumerReports() const {
  std::lock_guard lock(m_mutex);
  return m_passedConsumer;
}

void SimMouse::ClearPassedInput() {
  std::lock_guard lock(m_mutex);
  m_passedKeys.clear();
  m_passedConsumer.clear();
}

}  // namespace corvane::sim
