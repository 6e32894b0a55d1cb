#pragma once
// One run of the update reply judgement over arbitrary bytes: the first byte picks firmware or
// application and the installed version, the rest is the reply as the buffer holds it. Checks
// what the settings window relies on: status 1 exactly when the reply offers a version newer than
// the installed one (read here on its own, from the reply's text), the release texts' form, and
// that a download address is accepted only as http or https. Returns false when that breaks.

#include "device/CJsonFile.h"
#include "shell/CUpdateClient.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

// The offered version as the service writes it: blanks, a sign, for firmware an optional "0x",
// then digits of the base up to the first other character; no digits read 0. The service's
// numbers are 32-bit signed: a negative number, or one past that range, offers nothing newer, so
// it reads as nullopt.
inline std::optional<std::int64_t> FuzzOfferedVersion(std::string_view text, bool hex) {
  text = text.substr(0, text.find('\0'));  // the text ends at its first zero, as a C string does
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (hex && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0x7FFFFFFF) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  return value;
}

// Whether the reply offers a newer version: a JSON object whose text members are within their
// limit, with a "version" text newer than installed.
inline bool FuzzOffersNewer(std::string_view reply, std::int32_t installed, bool hex) {
  if (reply.empty()) return false;
  Result<Json::Value> parsed = CJsonFile::ParseJsonText(reply);
  if (!parsed.IsOk() || !parsed.Value().isObject()) return false;
  const Json::Value& root = parsed.Value();
  for (const char* member : {"path", "name", "version_name", "version"}) {
    const Json::Value& v = root.isMember(member) ? root[member] : Json::Value::nullSingleton();
    if (v.isString() && v.asString().size() > CUpdateClient::kMaxReplyTextBytes) return false;
  }
  const Json::Value& version = root.isMember("version") ? root["version"] : Json::Value::nullSingleton();
  const std::optional<std::int64_t> offered = FuzzOfferedVersion(version.isString() ? version.asString() : "", hex);
  return offered && *offered > installed;
}

inline bool FuzzUpdateReplyOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  const std::int32_t hex = data[0] & 1;
  const std::int32_t installed = (data[0] >> 1) * 0x101;
  std::vector<char> reply(CUpdateClient::kReplyBufferBytes, '\0');
  const std::size_t stored = std::min(size - 1, reply.size() - 1);
  std::copy(data + 1, data + 1 + stored, reply.begin());
  const UpdateInfo info = CUpdateClient::ParseReply(reply.data(), static_cast<int>(stored), installed, hex);
  if (info.status != (FuzzOffersNewer({reply.data(), stored}, installed, hex != 0) ? 1 : 7)) return false;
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
