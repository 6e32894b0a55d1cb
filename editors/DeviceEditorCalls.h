#pragma once
// Gives the device classes the editor calls they make from the engine and worker code (key
// button colours, the power panel, the device-bar entry's timers). Start-up calls it once,
// before any device page is built.

void InstallDeviceEditorCalls();
