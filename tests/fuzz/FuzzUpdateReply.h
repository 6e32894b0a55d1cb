#pragma once
// One run of the update reply judgement over arbitrary bytes: the first byte picks firmware or
// application and the installed version, the rest is the reply as the buffer holds it. Checks
// what the settings window relies on: a status of 1 or 7, the release texts' form, and that a
// download address is accepted only as http or https. Returns false when that breaks.

#include "shell/CUpdateClient.h"

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace corvane::fuzz {

inline bool FuzzUpdateReplyOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  const std::int32_t hex = data[0] & 1;
  const std::int32_t installed = (data[0] >> 1) * 0x101;
  std::vector<char> reply(CUpdateClient::kReplyBufferBytes, '\0');
  const std::size_t stored = std::min(size - 1, reply.size() - 1);
  std::copy(data + 1, data + 1 + stored, reply.begin());
  const UpdateInfo info = CUpdateClient::ParseReply(reply.data(), static_cast<int>(stored), installed, hex);
  if (info.status != 1 && info.status != 7) return false;
  if (!info.curVersion.empty()) {
    wchar_t expected[32];
    std::swprintf(expected, 32, hex != 0 ? L"V%04x" : L"V%d", static_cast<unsigned>(installed));
    if (info.curVersion != expected) return false;
  }
  if (info.status == 1 && info.curVersion.empty()) return false;  // only a parsed reply offers
  if (hex != 0 && !info.curVersion.empty() && info.newVersion.rfind(L"V", 0) != 0) return false;
  for (const std::wstring* text : {&info.url, &info.name, &info.versionName}) {
    if (text->size() > CUpdateClient::kMaxReplyTextBytes) return false;
  }
  const bool accepted = CUpdateClient::AcceptsDownloadUrl(info.url);
  // Schemes are case-blind ("httpS://" is https).
  std::wstring scheme = info.url.substr(0, info.url.find(L':'));
  for (wchar_t& c : scheme) c = static_cast<wchar_t>(std::towlower(c));
  const bool schemeOk = (scheme == L"http" || scheme == L"https") && info.url.find(L"://") == scheme.size();
  return !accepted || schemeOk;
}

}  // namespace corvane::fuzz
