/*
 * Makes one process-wide observer on first use and forwards registrations and broadcasts to
 * whichever observer the caller passes; a broadcast's result is dropped.
 */
#include "shell/SkinChangedObserver.h"

#include <utility>

SkinChangedObserver& GetSkinChangedObserver() {
  static auto* observer = new SkinChangedObserver();  // never destroyed: receivers may outlive main
  return *observer;
}

void AddSkinReceiver(SkinChangedObserver& observer, SkinChangedReceiver* receiver) { observer.AddReceiver(receiver); }

void BroadcastSkinChanged(SkinChangedObserver& observer, SkinChangedParam param) {
  (void)observer.Broadcast(std::move(param));
}
