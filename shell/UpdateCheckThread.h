#pragma once
// The main window's update-check worker (slot 2): asks the service about the connected devices
// and the application, badges the settings button and opens the settings window once something
// newer exists. It reaches the window only through its host, whose calls run on the UI thread.

#include "platform/os/Win32Types.h"
#include "shell/UpdateDeviceInfo.h"

#include <cstdint>
#include <vector>

class UpdateCheckHost {
public:
  virtual ~UpdateCheckHost() = default;
  // The entries with an installed version, in list order, and the stamp of that list; false
  // when the UI thread did not take the call (the worker is stopping).
  virtual bool TakeUpdateDevices(std::vector<UpdateDeviceInfo>* devices, std::uint64_t* stamp) = 0;
  // Any thread: the stamp the list would be taken with now. The list is taken again only when
  // it differs, so an idle check costs the UI thread nothing.
  virtual std::uint64_t ListStamp() = 0;
  virtual void SetBadge(bool shown) = 0;
  virtual void PostShowUpdate() = 0;
};

// The thread routine; its parameter is the main window's WorkerThreadParam.
unsigned UpdateCheckThread(void* param);
// The worker's loop, until something newer is found or stopEvent is set.
void RunUpdateCheck(UpdateCheckHost& host, HANDLE stopEvent);
