/*
 * Delivers a message to this process's top-level windows and, when it is a registered message,
 * passes it by name to the other instances. Both broadcast entry points deliver locally first and
 * then go to the peers through the shared channel.
 */
#include "platform/os/Broadcast.h"

#include "platform/os/BroadcastChannel.h"
#include "platform/os/LastError.h"
#include "platform/os/MessagePump.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowTable.h"

namespace corvane::os {

void DeliverToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam, BroadcastDelivery delivery) {
  for (HWND hwnd : WindowTable::TopLevelWindows()) {
    if (delivery == BroadcastDelivery::Post) {
      PostMessageW(hwnd, message, wParam, lParam);
    } else {
      // Waits for each window to handle the message before the next one gets it, unlike the posted
      // case.
      SendMessageW(hwnd, message, wParam, lParam);
    }
  }
}

void BroadcastToWindows(UINT message, WPARAM wParam, LPARAM lParam, BroadcastDelivery delivery) {
  DeliverToTopLevelWindows(message, wParam, lParam, delivery);
  // Only a registered message has a name, so an ordinary one such as WM_CLOSE stops here.
  if (std::optional<std::wstring> name = RegisteredMessages::NameOf(message)) {
    BroadcastChannel::Instance().SendToPeers(*name, wParam, lParam);
  }
}

void EnsureBroadcastListener() { BroadcastChannel::Instance().EnsureListening(); }

}  // namespace corvane::os

using namespace corvane::os;

long BroadcastSystemMessageW(DWORD flags, DWORD* recipients, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null pointer or BSM_ALLCOMPONENTS, which is zero, also includes applications, so only a
  // non-zero mask without that bit leaves early.
  if (recipients != nullptr && *recipients != BSM_ALLCOMPONENTS && (*recipients & BSM_APPLICATIONS) == 0) {
    return 1;  // no application among the recipients: nothing to deliver
  }
  const BroadcastDelivery delivery = (flags & BSF_POSTMESSAGE) != 0 ? BroadcastDelivery::Post : BroadcastDelivery::Send;
  // The flag skips just this process's windows; the peers below still get the message.
  if ((flags & BSF_IGNORECURRENTTASK) == 0) DeliverToTopLevelWindows(message, wParam, lParam, delivery);
  if (std::optional<std::wstring> name = RegisteredMessages::NameOf(message)) {
    BroadcastChannel::Instance().SendToPeers(*name, wParam, lParam);
  }
  if (recipients != nullptr) *recipients = BSM_APPLICATIONS;
  return 1;
}
