#include "shell/UpdateCheckThread.h"

#include "device/DebugOutput.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "shell/CUpdateClient.h"
#include "shell/UpdateCheckSchedule.h"

#include <cwctype>
#include <optional>

namespace {

constexpr DWORD kPassPauseMs = 100;

bool IsNoLink(const std::wstring& name) {
  static const std::wstring marker = L"NO_LINK_SERVER";
  if (name.size() != marker.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::towupper(static_cast<wint_t>(name[i])) != static_cast<wint_t>(marker[i])) return false;
  }
  return true;
}

bool StopSet(HANDLE stopEvent) { return WaitForSingleObject(stopEvent, 0) != WAIT_TIMEOUT; }

// Requests of this thread give up when its stop event is set.
void AdoptStopEvent(HANDLE stopEvent) {
  auto event = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Event>(stopEvent,
                                                                                 corvane::os::ObjectType::Event);
  corvane::os::Thread::Current()->SetStopEvent(event);
}

enum class PassResult { NothingFound, Found, Stopped };

PassResult RunPass(const std::vector<UpdateDeviceInfo>& devices, HANDLE stopEvent, UpdateCheckSchedule& schedule) {
  CUpdateClient client;
  corvane::os::Clock& clock = corvane::os::CurrentClock();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const UpdateDeviceInfo& entry = devices[i];
    const UpdateCheckSchedule::Pair pair{client.MakeAppKey(entry), entry.installedVersion};
    if (!schedule.ShouldAsk(pair, clock.NowMs())) continue;
    const UpdateInfo reply = client.CheckUpdate(pair.first, entry.installedVersion, entry.type);
    if (StopSet(stopEvent)) return PassResult::Stopped;
    if (IsNoLink(reply.name)) {
      // Nothing reached the service: this pair and those not asked yet wait alike.
      for (std::size_t rest = i; rest < devices.size(); ++rest)
        schedule.Failed({client.MakeAppKey(devices[rest]), devices[rest].installedVersion}, clock.NowMs());
      return PassResult::NothingFound;
    }
    if (reply.name.empty()) {
      schedule.Failed(pair, clock.NowMs());
      continue;
    }
    schedule.Answered(pair, clock.NowMs());
    if (reply.status != 7) return PassResult::Found;
  }
  return PassResult::NothingFound;
}

}  // namespace

void RunUpdateCheck(UpdateCheckHost& host, HANDLE stopEvent) {
  // The event is reset by whoever starts this worker: a stop that comes before this line runs
  // must not be lost.
  AdoptStopEvent(stopEvent);
  UpdateCheckSchedule schedule;
  int badge = -1;  // unknown until the first pass
  std::vector<UpdateDeviceInfo> devices;
  std::optional<std::uint64_t> stamp;  // of devices; none until taken
  for (;;) {
    if (WaitForSingleObject(stopEvent, 1) != WAIT_TIMEOUT) break;
    if (!stamp || host.ListStamp() != *stamp) {
      std::uint64_t taken = 0;
      if (host.TakeUpdateDevices(&devices, &taken)) stamp = taken;
      else if (StopSet(stopEvent)) break;
    }
    const PassResult result = RunPass(devices, stopEvent, schedule);
    if (result == PassResult::Stopped) break;
    if (result == PassResult::Found) {
      host.SetBadge(true);
      host.PostShowUpdate();
      return;
    }
    // Marshalled only when it changes, so an idle check costs the UI thread nothing.
    if (badge != 0) {
      host.SetBadge(false);
      badge = 0;
    }
    if (WaitForSingleObject(stopEvent, kPassPauseMs) != WAIT_TIMEOUT) break;
  }
  DebugOutput(L"获取更新线程退出");
}
