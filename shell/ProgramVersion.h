#pragma once
// The program's own version, set by the build in one place (shell/CMakeLists.txt). Any thread.

// "1000.02": the form an install records as the program's "DisplayVersion".
const wchar_t* ProgramVersion();
