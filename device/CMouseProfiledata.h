#pragma once
// The mouse's keys of its profile element: "DPIStages", "SystemStages" with "ReportStages" as three
// packed words, and the read-only "CorrectInfo" rows. UI thread only; touches no file.

#include "device/CBasicProfiledata.h"

#include <array>
#include <cstdint>
#include <vector>

class CMouseProfiledata : public CBasicProfiledata {
public:
  using SystemWords = std::array<std::uint32_t, 3>;

  // The stages read are merged into the ones held: entry i replaces held entry i or is appended;
  // held entries beyond those read stay. Without "DPIStages" nothing changes.
  std::vector<DpiStage> GetDpiStages();
  void SetDpiStages(std::vector<DpiStage> stages);
  int GetActiveDpiStage() const { return m_activeStage; }
  void SetActiveDpiStage(int stage);
  void SetSystemStages(const SystemWords& words);
  SystemWords GetSystemStages();
  std::vector<CorrectInfoEntry> GetCorrectInfo();

private:
  std::vector<DpiStage> m_dpiStages;
  int m_activeStage = 0;
  SystemWords m_systemWords{};
  std::vector<CorrectInfoEntry> m_correctInfo;
};
