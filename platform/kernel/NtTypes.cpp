/*
 * Points a counted string at an existing terminated wide string without copying it, so the source
 * must outlive the result.
 */
#include "platform/kernel/NtTypes.h"

#include <cwchar>

void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  const std::size_t chars = source != nullptr ? std::wcslen(source) : 0;
  destination->Buffer = const_cast<PWSTR>(source);
  destination->Length = static_cast<USHORT>(chars * sizeof(WCHAR));
  destination->MaximumLength = static_cast<USHORT>(source != nullptr ? (chars + 1) * sizeof(WCHAR) : 0);
}
