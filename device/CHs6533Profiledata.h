#pragma once
// The headset's keys of its profile element: "SystemSetStages", the equaliser values by type and
// the custom equalisers with their names. UI thread only; touches no file.

#include "device/CBasicProfiledata.h"

#include <array>
#include <string>
#include <vector>

class CHs6533Profiledata : public CBasicProfiledata {
public:
  // "MagicEnable", "MagicType", "EqType", "CustomEqSeletIndex", "MicInSelect", "MicInValue",
  // "MicMoniterSelect", "MicMoniterValue", in this order.
  using SystemSetStages = std::array<int, 8>;
  static constexpr int kEqBands = 10;
  static constexpr int kCustomEqType = 13;
  // Custom equalisers a profile can hold; a larger number is refused.
  static constexpr int kMaxCustomEqualisers = 64;

  void SetSystemSetStages(const SystemSetStages& values);
  SystemSetStages GetSystemSetStages();
  // Types 1-12 have their own entry; 0 and every type above 13 use entry 1; 13 (custom) has none.
  void SetEqValues(int type, std::vector<int> values);
  std::vector<int> GetEqValues(int type);
  void SetCustomEqNames(std::vector<std::wstring> names);
  std::vector<std::wstring> GetCustomEqNames();
  void SetCustomEqValues(int number, std::vector<int> values);
  std::vector<int> GetCustomEqValues(int number);
  // Takes one custom equaliser's bands out, so the later ones move up by one.
  void RemoveCustomEqValues(int number);

  // The entry of "EQHzValueInfo" a type reads, or 0 when it has none.
  static unsigned EqEntryOfType(int type);

private:
  SystemSetStages m_stages{};
};
