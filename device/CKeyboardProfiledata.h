#pragma once
// The keyboard's keys of its profile element: "SystemStages" as three packed words and the
// "CustomLightMode" colour groups. UI thread only; touches no file.

#include "device/CBasicProfiledata.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CKeyboardProfiledata : public CBasicProfiledata {
public:
  using SystemWords = std::array<std::uint32_t, 3>;
  // Colour groups a profile can hold; a group index read from a file is kept below this.
  static constexpr int kMaxCustomLightGroups = 64;

  void SetSystemStages(const SystemWords& words);
  SystemWords GetSystemStages();
  void SetCustomLightColors(std::vector<LedColor> colors, int group);
  // ledCount colours of the group; the ones the element lacks are stored there as black.
  std::vector<LedColor> GetCustomLightColors(int group, std::size_t ledCount);
  void SetCustomLightGroupIndex(int group);
  int GetCustomLightGroupIndex();

private:
  SystemWords m_systemWords{};
  std::vector<LedColor> m_customColors;
  int m_groupIndex = 0;
};
