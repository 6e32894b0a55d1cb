/*
 * Emulates a driver-install command-line tool inside the process, keeping a list of device nodes
 * and a log of commands behind one mutex. A started program enters through Run, which has
 * RunCommand check the arguments and hand them to Install or Update, then logs the exit code.
 * InstallDeviceConsole wipes this state, the listener included, so nodes and a listener have to be
 * set after it.
 */
#include "platform/peers/DeviceConsole.h"

#include "platform/os/CaseFold.h"
#include "platform/os/ProgramRegistry.h"
#include "platform/os/TextConvert.h"

#include <sys/stat.h>

namespace corvane::peers {
namespace {

constexpr wchar_t kProgramName[] = L"devcon.exe";
constexpr std::size_t kMaxPackageNameLength = 255;

bool EndsWithCaseBlind(const std::wstring& text, std::wstring_view suffix) {
  return text.size() >= suffix.size() &&
         os::EqualsCaseBlind(std::wstring_view(text).substr(text.size() - suffix.size()), suffix);
}

// A bare ".inf" file name: no folder, no way out of the working folder.
bool IsPackageName(const std::wstring& name) {
  // The length must exceed 4 so that something stands before the suffix: "a.inf" passes with 5
  // characters, ".inf" alone fails.
  return name.size() > 4 && name.size() <= kMaxPackageNameLength && name.find_first_of(L"/\\:") == std::wstring::npos &&
         name != L".." && EndsWithCaseBlind(name, L".inf");
}

bool IsHardwareId(const std::wstring& id) {
  if (id.empty() || id.size() > DeviceConsole::kMaxHardwareIdLength) return false;
  for (wchar_t c : id) {
    // Control characters and DEL are refused; a space (0x20) is accepted.
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool IsRegularFile(const std::wstring& folder, const std::wstring& name) {
  // With an empty folder the name resolves against the process's current directory. stat follows
  // links, so a link to a regular file counts.
  std::string path = os::WideToUtf8(folder.empty() ? name : folder + L"/" + name);
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

DeviceConsole& DeviceConsole::Instance() {
  static auto* console = new DeviceConsole();  // never destroyed: a started tool may outlive main
  return *console;
}

std::vector<DeviceConsole::DeviceNode> DeviceConsole::Nodes() const {
  std::lock_guard lock(m_mutex);
  return m_nodes;
}

bool DeviceConsole::AddPresentNode(const std::wstring& hardwareId) {
  if (!IsHardwareId(hardwareId)) return false;
  std::lock_guard lock(m_mutex);
  if (m_nodes.size() >= kMaxNodes) return false;
  m_nodes.push_back({hardwareId, L""});
  return true;
}

std::vector<DeviceConsole::Command> DeviceConsole::Commands() const {
  std::lock_guard lock(m_mutex);
  return m_commands;
}

void DeviceConsole::SetInstallListener(InstallListener listener) {
  std::lock_guard lock(m_mutex);
  m_listener = std::move(listener);
}

DWORD DeviceConsole::Run(const std::vector<std::wstring>& arguments, const std::wstring& workingFolder) {
  // Called before the lock is taken, because Install and Update lock the same non-recursive mutex.
  // A listener that reads Commands therefore does not yet find the install that called it.
  const DWORD exitCode = RunCommand(arguments, workingFolder);
  std::lock_guard lock(m_mutex);
  // At 256 entries the oldest makes room. Rejected command lines are logged too.
  if (m_commands.size() == kCommandLogLength) m_commands.erase(m_commands.begin());
  m_commands.push_back({arguments, workingFolder, exitCode});
  return exitCode;
}

DWORD DeviceConsole::RunCommand(const std::vector<std::wstring>& arguments, const std::wstring& workingFolder) {
  if (arguments.size() != 4) return kExitUsage;
  const std::wstring& command = arguments[1];
  const std::wstring& package = arguments[2];
  const std::wstring& hardwareId = arguments[3];
  const bool install = os::EqualsCaseBlind(command, L"install");
  if (!install && !os::EqualsCaseBlind(command, L"update")) return kExitUsage;
  if (!IsPackageName(package) || !IsHardwareId(hardwareId)) return kExitUsage;
  // Tested after the syntax: "sub/a.inf" gives 3 whether or not it exists, while a well-formed but
  // absent "a.inf" gives 2.
  if (!IsRegularFile(workingFolder, package)) return kExitFail;
  return install ? Install(package, hardwareId) : Update(package, hardwareId);
}

DWORD DeviceConsole::Install(const std::wstring& package, const std::wstring& hardwareId) {
  DeviceNode node{hardwareId, package};
  InstallListener listener;
  {
    std::lock_guard lock(m_mutex);
    if (m_nodes.size() >= kMaxNodes) return kExitFail;
    // Duplicates are allowed: installing one id twice leaves two nodes, and a later update of that
    // id changes both.
    m_nodes.push_back(node);
    // Copied under the lock and called after it; a listener that calls AddPresentNode would
    // otherwise deadlock on m_mutex.
    listener = m_listener;
  }
  if (listener) listener(node);
  return kExitOk;
}

DWORD DeviceConsole::Update(const std::wstring& package, const std::wstring& hardwareId) {
  std::lock_guard lock(m_mutex);
  bool found = false;
  for (DeviceNode& node : m_nodes) {
    if (!os::EqualsCaseBlind(node.hardwareId, hardwareId)) continue;
    node.driverPackage = package;
    found = true;
  }
  // No present device with that id: nothing to update, which the tool reports as a failure.
  return found ? kExitOk : kExitFail;
}

void DeviceConsole::Reset() {
  std::lock_guard lock(m_mutex);
  m_nodes.clear();
  m_commands.clear();
  m_listener = nullptr;
}

void InstallDeviceConsole() {
  os::ProgramRegistry::Unregister(kProgramName);
  DeviceConsole::Instance().Reset();
  (void)os::ProgramRegistry::Register(kProgramName, [](const std::vector<std::wstring>& arguments,
                                                       const std::wstring& workingFolder) {
    return DeviceConsole::Instance().Run(arguments, workingFolder);
  });
}

void UninstallDeviceConsole() { os::ProgramRegistry::Unregister(kProgramName); }

}  // namespace corvane::peers
