#pragma once
// The client side of the update service: the product key, the query, checked downloads and the
// installed application's version. No state; every call blocks and runs on a worker thread.

#include "shell/UpdateDeviceInfo.h"
#include "shell/UpdateInfo.h"

#include <atomic>
#include <cstdint>
#include <string>

// (total bytes, bytes written so far, item). A total of 0 reports a failed download.
using UpdateProgressFunction = void (*)(double total, double received, void* item);

class CUpdateClient {
public:
  static constexpr int kReplyBufferBytes = 102400;
  // Text members of a reply longer than this make the reply unreadable.
  static constexpr std::size_t kMaxReplyTextBytes = 2048;
  // A download announced past this is refused before any file exists.
  static constexpr std::uint64_t kMaxDownloadBytes = 256ull << 20;
  static constexpr int kChunkBytes = 1024;
  static constexpr int kChunksPerYield = 5;
  // Where the service address may be set, beside the language value.
  static constexpr const wchar_t* kServerValue = L"UPDATE_SERVER";
  static constexpr const wchar_t* kDefaultServer = L"http://updates.corvane.invalid/api/";

  UpdateInfo CheckUpdate(std::wstring appKey, std::int32_t installedVersion, std::int32_t hexadecimal);
  void DownloadFile(std::wstring url, std::wstring filePath, UpdateProgressFunction callback, void* item);
  std::wstring MakeAppKey(UpdateDeviceInfo info);
  std::int32_t GetInstalledVersion();

  // The service's base address ("UPDATE_SERVER" or the built-in one); empty when the value is not
  // an http(s) address ending "/api/", so nothing is sent.
  static std::wstring ServiceBaseAddress();
  // The judgement of a reply text, as CheckUpdate makes it after the request.
  static UpdateInfo ParseReply(const char* reply, int storedBytes, std::int32_t installedVersion,
                               std::int32_t hexadecimal);
  // Whether a download address would be fetched: http or https, and https when the service is.
  static bool AcceptsDownloadUrl(const std::wstring& url);
  // How many 1 ms pauses downloads have taken in this process.
  static std::uint64_t YieldCount();
};
