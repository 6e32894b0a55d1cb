#include "device/DebugOutput.h"

#include "platform/os/DebugOutputSink.h"

void DebugOutput(const wchar_t* text) {
  // A null text is written as an empty line rather than dereferenced.
  OutputDebugStringW(text == nullptr ? L"" : text);
}

void DebugOutput(const std::wstring& text) { OutputDebugStringW(text.c_str()); }
