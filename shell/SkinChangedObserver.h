#pragma once
// The process-wide skin change: the skin chooser broadcasts each choice of background, the main
// window receives it. UI thread.

#include "shell/ObserverImpl.h"

#include <cstdint>
#include <string>

struct SkinChangedParam {
  bool bColor = false;         // a plain colour rather than a picture
  std::uint32_t bkcolor = 0;   // 0xAARRGGBB, when bColor
  std::wstring bgimage;        // the picture, when not bColor
};

using SkinChangedObserver = ObserverImpl<int, SkinChangedParam>;
using SkinChangedReceiver = ReceiverImpl<int, SkinChangedParam>;

// Made on the first call and kept for the whole run.
SkinChangedObserver& GetSkinChangedObserver();
void AddSkinReceiver(SkinChangedObserver& observer, SkinChangedReceiver* receiver);
void BroadcastSkinChanged(SkinChangedObserver& observer, SkinChangedParam param);
