#include "platform/peers/ProgramPeers.h"

#include "platform/peers/AudioConfigLibrary.h"
#include "platform/peers/HidFilterDriver.h"
#include "platform/peers/HookLibrary.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "platform/peers/KeyboardFilterDriver.h"

namespace corvane::peers {

void InstallProgramPeers() {
  InstallHookLibrary();
  (void)InstallInputSimulationLibrary();
  (void)InstallCommonFunctionLibrary();
  InstallAudioConfigLibrary();
  InstallKeyboardFilterDriver();
  InstallHidFilterDriver();
}

void UninstallProgramPeers() {
  UninstallHidFilterDriver();
  UninstallKeyboardFilterDriver();
  UninstallAudioConfigLibrary();
  UninstallCommonFunctionLibrary();
  UninstallInputSimulationLibrary();
  UninstallHookLibrary();
}

}  // namespace corvane::peers
