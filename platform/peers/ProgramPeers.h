#pragma once
// Every stand-in the program finds on a machine where its outside components are installed:
// the hook library, the input-simulation libraries, the audio configuration library and the
// keyboard and HID filter drivers. The simulated machine installs them all at once.

namespace corvane::peers {

void InstallProgramPeers();
void UninstallProgramPeers();

}  // namespace corvane::peers
