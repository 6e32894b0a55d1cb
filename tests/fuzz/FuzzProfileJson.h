#pragma once
// One run of the profile loader over arbitrary bytes: every profile class loads them as a profile
// and as a light configuration, reads every key and changes them, once in memory (parsed once,
// behind the same checks as a file) and, when asked, once through files written and saved. Shared by the
// libFuzzer target and the corpus replay test. Returns false when an invariant broke (the fuzzer
// turns that into a crash).

#include "device/CBasicProfiledata.h"
#include "device/CHs6533Profiledata.h"
#include "device/CKeyboardProfiledata.h"
#include "device/CJsonFile.h"
#include "device/CMouseProfiledata.h"
#include "platform/os/TextConvert.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace corvane::fuzz {

inline const std::filesystem::path& FuzzProfileFolder() {
  static const std::filesystem::path s_folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("fuzz-profile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return s_folder;
}

inline void FuzzWriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::wstring FuzzWide(const std::filesystem::path& path) { return os::Utf8ToWide(path.string()); }

inline bool FuzzIsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    if (lead >= 0x80) extra = (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
    if (extra == 4 || extra >= text.size() - i) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

inline bool FuzzAllUtf8(const Json::Value& value) {
  if (value.isString()) return FuzzIsUtf8(value.asString());
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) {
      if (!FuzzIsUtf8(name) || !FuzzAllUtf8(value[name])) return false;
    }
  }
  if (value.isArray()) {
    for (const Json::Value& item : value) {
      if (!FuzzAllUtf8(item)) return false;
    }
  }
  return true;
}

// A value read back after a write must be the one written. The writer turns bytes that are not
// UTF-8 into U+FFFD (JSON text is UTF-8), which may also reorder keys: such a value must then be
// stable from its first write on.
inline bool FuzzSameAfterWrite(const Json::Value& written, const Json::Value& readBack) {
  Json::StyledWriter writer;
  const std::string first = writer.write(written);
  const std::string back = writer.write(readBack);
  if (first == back) return true;
  if (FuzzAllUtf8(written)) return false;
  Result<Json::Value> again = CJsonFile::ParseJsonText(back);
  return again.IsOk() && writer.write(again.Value()) == back;
}

// The element on disk must be the one in memory after a save.
inline bool FuzzSavedMatches(const CBasicProfiledata& profile) {
  Result<Json::Value> disk = CJsonFile().ReadJsonDocument(profile.GetPath());
  if (!disk.IsOk() || !disk.Value().isObject()) return false;
  return FuzzSameAfterWrite(profile.Element(), disk.Value()["Device"][0u]);
}

// folder null: the bytes are taken in memory; otherwise they are read from the files there.
inline bool FuzzOneProfile(CBasicProfiledata& profile, const Result<Json::Value>& parsed,
                           const std::filesystem::path* folder, std::uint8_t seed) {
  if (folder != nullptr) {
    profile.SetDefaultPath(FuzzWide(*folder / "default.Json"));
    profile.SetPath(FuzzWide(*folder / "p.Json"));
    profile.SetConfigPath(FuzzWide(*folder / "qorix_light.config"));
    profile.Load(profile.GetPath());
  } else {
    profile.LoadDocument(parsed);
  }
  LightSetting light = profile.GetLightInfo();
  if (light.brightness > kMaxBrightnessIndex || light.speed > kMaxSpeedIndex) return false;
  for (const LightSetting& s : profile.GetLightList()) {
    if (s.brightness > kMaxBrightnessIndex || s.speed > kMaxSpeedIndex) return false;
  }
  if (folder != nullptr) {
    profile.LoadLightConfig(profile.GetConfigPath());
  } else {
    profile.LoadLightConfigDocument(parsed);
  }
  for (const LedEffect& e : profile.GetLedEffectList()) {
    if (e.brightness > kMaxBrightnessIndex || e.speed > kMaxSpeedIndex) return false;
  }
  std::vector<KeyAssignment> keys = profile.GetKeyList();
  keys.push_back({{0, seed, 1, 2, 0}, {}});
  profile.SetKeyList(keys);
  light.mode = seed;
  profile.SetLightInfo(light);
  return true;
}

inline bool FuzzHasComment(const Json::Value& value) {
  return value.hasComment(Json::commentBefore) || value.hasComment(Json::commentAfterOnSameLine) ||
         value.hasComment(Json::commentAfter);
}

// True when the writer must give a and b one text: both without comments, of one shape, with the
// same members in the same order and the same values. A signed and an unsigned integer of one
// value are written alike; anything else (a real beside an integer, a comment) answers false and
// leaves the decision to the texts.
inline bool FuzzWrittenAlike(const Json::Value& a, const Json::Value& b) {
  if (FuzzHasComment(a) || FuzzHasComment(b)) return false;
  const bool aInteger = a.type() == Json::intValue || a.type() == Json::uintValue;
  const bool bInteger = b.type() == Json::intValue || b.type() == Json::uintValue;
  if (aInteger && bInteger) {
    if (a.isInt64() && b.isInt64()) return a.asInt64() == b.asInt64();
    return a.isUInt64() && b.isUInt64() && a.asUInt64() == b.asUInt64();
  }
  if (a.type() != b.type()) return false;
  if (a.isObject()) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (i.name() != j.name() || !FuzzWrittenAlike(*i, *j)) return false;
    }
    return true;
  }
  if (a.isArray()) {
    if (a.size() != b.size()) return false;
    for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
      if (!FuzzWrittenAlike(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// The element as it would be saved must read back as itself: the text the file would hold and
// the same text written again from what was read back are one text. The writer's text follows
// from the tree alone, so a tree read back alike needs no second text.
inline bool FuzzElementRoundTrips(const CBasicProfiledata& profile) {
  Result<std::string> text = CJsonFile::StyledText(profile.Element());
  if (!text.IsOk()) return false;
  Result<Json::Value> back = CJsonFile::ParseJsonText(text.Value());
  if (profile.Element().isNull()) return !back.IsOk() || back.Value().isNull();
  if (!back.IsOk()) return false;
  if (FuzzWrittenAlike(back.Value(), profile.Element())) return true;
  return FuzzSameAfterWrite(profile.Element(), back.Value());
}

// The profile classes a run takes the bytes through, one bit each.
inline constexpr unsigned kFuzzBasicProfile = 1, kFuzzKeyboardProfile = 2, kFuzzMouseProfile = 4,
                          kFuzzHeadsetProfile = 8, kFuzzEveryProfile = 15;

// The fuzzer lets the last byte pick one class, so each input costs one class's work.
inline unsigned FuzzProfileClassOf(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? kFuzzBasicProfile : 1u << (data[size - 1] % 4);
}

inline bool FuzzProfileJsonRun(const std::uint8_t* data, std::size_t size, bool throughFiles,
                               unsigned classes = kFuzzEveryProfile) {
  const std::filesystem::path* folder = nullptr;
  if (throughFiles) {
    folder = &FuzzProfileFolder();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) std::filesystem::remove(entry.path(), ec);
    FuzzWriteFile(*folder / "default.Json", data, size);
    FuzzWriteFile(*folder / "qorix_light.config", data, size);
    FuzzWriteFile(*folder / "light.light", data, size);
  }
  // Parsed once for every class; each takes it through the loader's own checks.
  const Result<Json::Value> parsed =
      CJsonFile::ParseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::uint8_t seed = size > 0 ? data[0] : 0;

  auto run = [&](unsigned which, CBasicProfiledata& profile, auto&& extra) {
    if ((classes & which) == 0) return true;
    if (folder != nullptr) FuzzWriteFile(*folder / "p.Json", data, size);
    if (!FuzzOneProfile(profile, parsed, folder, seed)) return false;
    if (!extra(profile)) return false;
    if (folder == nullptr) return FuzzElementRoundTrips(profile);
    if (!profile.Save().IsOk()) return false;
    return FuzzSavedMatches(profile);
  };

  CBasicProfiledata basic;
  bool ok = run(kFuzzBasicProfile, basic, [](CBasicProfiledata&) { return true; });

  CKeyboardProfiledata keyboard;
  ok = ok && run(kFuzzKeyboardProfile, keyboard, [&](CBasicProfiledata&) {
    keyboard.SetSystemStages(keyboard.GetSystemStages());
    const int group = keyboard.GetCustomLightGroupIndex();
    if (group < 0 || group >= CKeyboardProfiledata::kMaxCustomLightGroups) return false;
    std::vector<LedColor> colors = keyboard.GetCustomLightColors(group, 8);
    if (colors.size() != 8) return false;
    keyboard.SetCustomLightColors(colors, group);
    keyboard.SetCustomLightGroupIndex(seed % 70 - 3);
    keyboard.GetCustomLightColors(keyboard.GetCustomLightGroupIndex(), 4);
    return true;
  });

  CMouseProfiledata mouse;
  ok = ok && run(kFuzzMouseProfile, mouse, [&](CBasicProfiledata&) {
    std::vector<DpiStage> stages = mouse.GetDpiStages();
    for (const DpiStage& s : stages) {
      if (s.colorIndex > kMaxDpiColorIndex) return false;
    }
    mouse.SetDpiStages(stages);
    mouse.SetActiveDpiStage(mouse.GetActiveDpiStage());
    mouse.SetSystemStages(mouse.GetSystemStages());
    mouse.GetCorrectInfo();
    return true;
  });

  CHs6533Profiledata headset;
  ok = ok && run(kFuzzHeadsetProfile, headset, [&](CBasicProfiledata&) {
    headset.SetSystemSetStages(headset.GetSystemSetStages());
    const int type = static_cast<std::int8_t>(seed);
    std::vector<int> bands = headset.GetEqValues(type);
    if (!bands.empty() && bands.size() != CHs6533Profiledata::kEqBands) return false;
    headset.SetEqValues(type, bands);
    headset.SetCustomEqNames(headset.GetCustomEqNames());
    headset.SetCustomEqValues(seed % 70, headset.GetCustomEqValues(type));
    return true;
  });
  return ok;
}

// The replay test: every input in memory and through files.
inline bool FuzzProfileJsonOne(const std::uint8_t* data, std::size_t size) {
  return FuzzProfileJsonRun(data, size, false) && FuzzProfileJsonRun(data, size, true);
}

}  // namespace corvane::fuzz
