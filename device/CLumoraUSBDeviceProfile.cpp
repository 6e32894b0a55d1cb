// The profile plumbing every device with one CBasicProfiledata shares: paths, load, save, the
// default profile and the light info. UI thread.

#include "device/CLumoraUSBDevice.h"

#include "device/CBasicProfiledata.h"

void CLumoraUSBDevice::BuildProfilePath() {
  CBasicProfiledata* profile = ProfileStore();
  if (!profile) return;
  // The device folder is known only after construction.
  profile->SetDefaultPath(GetDefaultProfilePath().Str());
  const std::wstring folder = GetUserDataFolder().Str();
  // Without a user data folder the profile keeps no path, so nothing is written anywhere.
  if (folder.empty()) return;
  profile->SetPath(folder + profileStem.Str() + L".Json");
  profile->SetConfigPath(folder + configStem.Str() + L".config");
}

CDuiString CLumoraUSBDevice::GetProfilePath() {
  CBasicProfiledata* profile = ProfileStore();
  return profile ? CDuiString(profile->GetPath()) : CDuiString();
}

int CLumoraUSBDevice::LoadProfile() {
  CBasicProfiledata* profile = ProfileStore();
  if (!profile) return 0;
  BuildProfilePath();
  (void)profile->Load(profile->GetPath());
  (void)ApplyLightSettingsFromProfile();
  return 1;
}

void CLumoraUSBDevice::RestoreDefaultProfile() {
  CBasicProfiledata* profile = ProfileStore();
  if (!profile) return;
  (void)profile->Load(GetDefaultProfilePath().Str());
  (void)ApplyLightSettingsFromProfile();
  SaveProfile();
  ApplyProfileState();
}

void CLumoraUSBDevice::SaveProfile() {
  if (CBasicProfiledata* profile = ProfileStore()) (void)profile->Save();
}

void CLumoraUSBDevice::SetProfileIndex(int index) {
  profileIndex = index;
  // Each profile file holds one device element.
  if (CBasicProfiledata* profile = ProfileStore()) profile->SetDeviceIndex(0);
}

void CLumoraUSBDevice::SetLightSetting(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2) {
  const LightSetting setting = LightSetting::FromWords(word0, word1, word2);
  SetLightState(setting);
  // The caller saves the profile.
  if (CBasicProfiledata* profile = ProfileStore()) profile->SetLightInfo(setting);
}
