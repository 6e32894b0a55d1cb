#pragma once
// A chip library of the tests' own under the library's file name: its device lists, its
// replies by property name and the calls it received are the test's to set and read. It can
// leave entry points out and answer badly, which the stand-in never does.

#include "device/AudioConfLib.h"
#include "platform/os/ModuleRegistry.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace conflib_test {

using corvane::peers::ConfLibDeviceInfo;

struct FakeCall {
  std::string entry;     // "ConfLibInit", "GetDeviceCount", "GetDeviceById", "PropertyControl", ...
  std::wstring name;     // the property
  bool set = false;
  bool operator==(const FakeCall&) const = default;
};

struct FakeConfLib {
  std::vector<ConfLibDeviceInfo> playback;
  std::vector<ConfLibDeviceInfo> capture;
  // Reply text by property name; a name without one fails. kFill fills the value buffer whole
  // with digits and no terminator.
  std::map<std::wstring, std::wstring> replies;
  std::int32_t initResult = 0;
  bool countFails = false;        // fails after writing a count of 5
  bool deviceByIdFails = false;   // fails after writing a type-1 active record
  std::vector<FakeCall> calls;

  static inline const std::wstring kFill = L"<fill>";
  static FakeConfLib& Get() {
    static FakeConfLib fake;
    return fake;
  }
};

inline std::int32_t FakeInit() {
  FakeConfLib::Get().calls.push_back({"ConfLibInit", L"", false});
  return FakeConfLib::Get().initResult;
}
inline std::int32_t FakeCreateList() {
  FakeConfLib::Get().calls.push_back({"CreateDeviceList", L"", false});
  return 0;
}
inline std::int32_t FakeCount(std::int32_t flow, std::int32_t* count) {
  FakeConfLib& f = FakeConfLib::Get();
  f.calls.push_back({"GetDeviceCount", std::to_wstring(flow), false});
  if (f.countFails) {
    *count = 5;
    return -1;
  }
  *count = static_cast<std::int32_t>((flow == 0 ? f.playback : f.capture).size());
  return 0;
}
inline std::int32_t FakeById(std::int32_t flow, std::int32_t index, ConfLibDeviceInfo* info) {
  FakeConfLib& f = FakeConfLib::Get();
  f.calls.push_back({"GetDeviceById", std::to_wstring(flow), false});
  if (f.deviceByIdFails) {
    *info = {9, 1, 9, 1};
    return -1;
  }
  const auto& list = flow == 0 ? f.playback : f.capture;
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return -1;
  *info = list[static_cast<std::size_t>(index)];
  return 0;
}
inline std::int32_t FakeProperty(ConfLibDeviceInfo, const wchar_t* name, void** values, void**, std::int32_t set) {
  FakeConfLib& f = FakeConfLib::Get();
  f.calls.push_back({"PropertyControl", name, set == 1});
  if (set == 1) return 0;
  auto reply = f.replies.find(name);
  if (reply == f.replies.end()) return -1;
  constexpr std::size_t chars = corvane::peers::kConfLibValueBufferBytes / sizeof(wchar_t);
  auto* out = static_cast<wchar_t*>(values[0]);
  if (reply->second == FakeConfLib::kFill) {
    for (std::size_t i = 0; i < chars; ++i) out[i] = L'1';
    return 0;
  }
  std::wcsncpy(out, reply->second.c_str(), chars - 1);
  return 0;
}
inline std::int32_t FakeOther() { return 0; }

// Registers the fake with every entry point but those in missing, and starts it afresh.
inline void InstallFake(const std::set<std::string>& missing = {}) {
  using corvane::os::ModuleRegistry;
  ModuleRegistry::Unregister(L"osConfLib.dll");
  ResetConfLibBinding();
  FakeConfLib::Get() = FakeConfLib{};
  const std::vector<corvane::os::ModuleExport> all = {
      {"ConfLibInit", ModuleRegistry::Export(&FakeInit)},
      {"GetDeviceById", ModuleRegistry::Export(&FakeById)},
      {"PropertyControl", ModuleRegistry::Export(&FakeProperty)},
      {"RegisterCallbackFunction", ModuleRegistry::Export(&FakeOther)},
      {"GetDeviceCount", ModuleRegistry::Export(&FakeCount)},
      {"CreateDeviceList", ModuleRegistry::Export(&FakeCreateList)},
      {"ConfLibUnInit", ModuleRegistry::Export(&FakeOther)},
      {"ShowAsioPanel", ModuleRegistry::Export(&FakeOther)},
      {"PlayTestSound", ModuleRegistry::Export(&FakeOther)},
      {"StopTestSound", ModuleRegistry::Export(&FakeOther)},
      {"CloseTestSound", ModuleRegistry::Export(&FakeOther)},
  };
  std::vector<corvane::os::ModuleExport> exports;
  for (const auto& e : all)
    if (!missing.count(e.name)) exports.push_back(e);
  (void)ModuleRegistry::Register(L"osConfLib.dll", exports);
}

inline void UninstallFake() {
  corvane::os::ModuleRegistry::Unregister(L"osConfLib.dll");
  ResetConfLibBinding();
}

}  // namespace conflib_test
