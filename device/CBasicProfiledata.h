#pragma once
// The working copy of one device's element ("Device"[index]) of a profile file, with typed access
// to its light and key settings, and the device's light configuration and custom light steps.
// UI thread only. A file that exists but cannot be used is kept as "<name>.bad" before anything
// is written over it.

#include "device/CJsonFile.h"
#include "device/ProfileRecords.h"
#include "platform/os/Result.h"

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

class CBasicProfiledata {
public:
  // "Device" holds the keyboard, mouse, mouse pad and headset entries at most.
  static constexpr int kMaxDeviceIndex = 3;

  CBasicProfiledata() = default;
  virtual ~CBasicProfiledata() = default;
  CBasicProfiledata(const CBasicProfiledata&) = default;
  CBasicProfiledata& operator=(const CBasicProfiledata&) = default;

  void SetPath(const std::wstring& path);  // an empty path is ignored
  const std::wstring& GetPath() const { return m_path; }
  void SetDefaultPath(const std::wstring& path);  // an empty path is ignored
  void SetConfigPath(const std::wstring& path) { m_configPath = path; }
  const std::wstring& GetConfigPath() const { return m_configPath; }
  void SetDeviceIndex(int index);

  // Reads the element of path. A missing element is taken from the default profile and written
  // into path at once. Returns a copy of the element (null when neither file has one).
  Json::Value Load(std::wstring path);
  // Load's checks on a document already in memory: the element of text (null when the text is
  // no usable profile). No file is read or written.
  Json::Value LoadText(std::string_view text);
  // The same for a document already parsed (ParseJsonText's result).
  Json::Value LoadDocument(corvane::Result<Json::Value> document);
  virtual corvane::Status Save();
  // Replaces the element in the file at path; every other root key stays as it is on disk.
  virtual corvane::Status SaveTo(Json::Value value, std::wstring path);
  virtual corvane::Status WriteFile(Json::Value value, std::wstring path);

  LightSetting GetLightInfo();
  void SetLightInfo(LightSetting setting);
  std::vector<LightSetting> GetLightList();
  Json::Value LoadLightConfig(std::wstring path);
  Json::Value LoadLightConfigText(std::string_view text);
  Json::Value LoadLightConfigDocument(corvane::Result<Json::Value> document);
  // The steps of the custom light of the current light mode, read from "<Guid>.light" in the folder
  // of the light configuration file.
  std::vector<LedEffect> GetLedEffectList();
  std::vector<KeyAssignment> GetKeyList();
  void SetKeyList(std::vector<KeyAssignment> list);

  const Json::Value& Element() const { return m_element; }

protected:
  Json::Value& MutableElement() { return m_element; }
  const CJsonFile& JsonFile() const { return m_jsonFile; }

private:
  corvane::Status WriteElement(const std::wstring& path, const Json::Value& value);

  std::wstring m_path;
  std::wstring m_defaultPath;
  LightSetting m_lightSetting{};
  std::vector<LightSetting> m_lightList;
  Json::Value m_element;
  CJsonFile m_jsonFile;
  std::wstring m_configPath;
  std::vector<LedEffect> m_effectList;
  Json::Value m_lightConfig;
  std::vector<KeyAssignment> m_keyList;
  int m_deviceIndex = 0;
};

// Decodes count entries of a "LightList" array into the pre-sized list.
bool ParseLightList(const Json::Value& list, std::vector<LightSetting>& out, Json::ArrayIndex count);
