/*
 * Gives kernel-style code its shared vocabulary, mostly inline so that it costs no calls into
 * other modules. Outcomes travel as a signed 32-bit status whose sign tells failure from success.
 * Lists are circular and intrusive: a LIST_ENTRY sits inside the caller's record, the head is an
 * entry of the same kind, and CONTAINING_RECORD leads from a link back to its record. A head must
 * pass through InitializeListHead before the other list calls, and these take no lock, so callers
 * sharing a list must serialise access. The Interlocked helpers are sequentially consistent
 * atomics on a plain LONG.
 */
#pragma once
// Kernel-shaped scalar types, status codes, IRQLs, strings and lists for code hosted on the
// simulated kernel. Written for this layer; names and values match what WDM code expects.

#include "platform/os/Win32Types.h"

#include <cstddef>
#include <cstdint>

using NTSTATUS = std::int32_t;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using CCHAR = char;
using UCHAR = std::uint8_t;
using CSHORT = std::int16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using ULONG64 = std::uint64_t;
using LONG64 = std::int64_t;
using PULONG = ULONG*;
using PUCHAR = UCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using KIRQL = UCHAR;
using PKIRQL = KIRQL*;
using ACCESS_MASK = ULONG;
using DEVICE_TYPE = ULONG;

enum KPROCESSOR_MODE : CHAR { KernelMode = 0, UserMode = 1 };

// Tests only the sign, so STATUS_TIMEOUT (0x102) and STATUS_PENDING_NT (0x103) count as success
// too; a caller that must tell them apart compares the value itself.
inline constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_WAIT_0 = 0;
inline constexpr NTSTATUS STATUS_TIMEOUT = 0x102;
inline constexpr NTSTATUS STATUS_PENDING_NT = 0x103;
// The codes from 0xC0000000 up do not fit a positive int32; the cast turns them negative, which is
// what NT_SUCCESS relies on.
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001u);
inline constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = static_cast<NTSTATUS>(0xC0000002u);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008u);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);
inline constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = static_cast<NTSTATUS>(0xC000000Eu);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010u);
inline constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = static_cast<NTSTATUS>(0xC0000016u);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022u);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023u);
inline constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = static_cast<NTSTATUS>(0xC0000024u);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034u);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035u);
inline constexpr NTSTATUS STATUS_SHARING_VIOLATION = static_cast<NTSTATUS>(0xC0000043u);
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009Au);
inline constexpr NTSTATUS STATUS_DEVICE_NOT_CONNECTED = static_cast<NTSTATUS>(0xC000009Du);
inline constexpr NTSTATUS STATUS_CANCELLED = static_cast<NTSTATUS>(0xC0000120u);
inline constexpr NTSTATUS STATUS_DELETE_PENDING = static_cast<NTSTATUS>(0xC0000056u);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_STATE = static_cast<NTSTATUS>(0xC0000184u);
// STATUS_PENDING itself is in NtStatusPending.h: platform/os/FileObject.h already gives that name
// to the same value with the OVERLAPPED field's type, so kernel code and user-mode code that meet
// in one file use STATUS_PENDING_NT.

inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;
// The level the simulated i8042 interrupt runs at.
inline constexpr KIRQL DEVICE_LEVEL = 5;
inline constexpr KIRQL HIGH_LEVEL = 15;

inline constexpr UCHAR IO_NO_INCREMENT = 0;

union LARGE_INTEGER {
  struct {
    ULONG LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

struct UNICODE_STRING {
  USHORT Length;         // bytes, without the terminator
  USHORT MaximumLength;  // bytes
  PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;

void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using LPCGUID = const GUID*;

struct LIST_ENTRY {
  LIST_ENTRY* Flink;
  LIST_ENTRY* Blink;
};
using PLIST_ENTRY = LIST_ENTRY*;

// An empty list is a head linked to itself, so no list operation needs a null check.
inline void InitializeListHead(PLIST_ENTRY head) { head->Flink = head->Blink = head; }
inline bool IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }
inline void InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  entry->Flink = head;
  entry->Blink = head->Blink;
  // The old tail is reached through head->Blink, so this line must run before the next one
  // overwrites that link.
  head->Blink->Flink = entry;
  head->Blink = entry;
}
inline void InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  entry->Flink = head->Flink;
  entry->Blink = head;
  head->Flink->Blink = entry;
  head->Flink = entry;
}
// Returns true when the list is empty afterwards. With a single entry both neighbours are the
// head, so they compare equal; with entries A and B, removing A finds B and the head, and gives
// false.
inline bool RemoveEntryList(PLIST_ENTRY entry) {
  PLIST_ENTRY next = entry->Flink;
  PLIST_ENTRY previous = entry->Blink;
  previous->Flink = next;
  next->Blink = previous;
  // Linking the entry to itself makes a second removal touch only the entry and not its former
  // neighbours.
  entry->Flink = entry->Blink = entry;
  return next == previous;
}
// On an empty list this returns the head itself, not null, so test IsListEmpty first or
// CONTAINING_RECORD will compute a record that does not exist.
inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head) {
  PLIST_ENTRY entry = head->Flink;
  RemoveEntryList(entry);
  return entry;
}

#define CONTAINING_RECORD(address, type, field) \
  (reinterpret_cast<type*>(reinterpret_cast<char*>(address) - offsetof(type, field)))

// Packs four fields into one code: device type from bit 16, access from bit 14, function from bit
// 2, method in the low two bits. Device 0x22, function 0x800, METHOD_BUFFERED and FILE_ANY_ACCESS
// give 0x220000 | 0x2000 = 0x222000.
inline constexpr ULONG CTL_CODE(ULONG deviceType, ULONG function, ULONG method, ULONG access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
inline constexpr ULONG METHOD_BUFFERED = 0;
inline constexpr ULONG METHOD_NEITHER = 3;
inline constexpr ULONG FILE_ANY_ACCESS = 0;
inline constexpr DEVICE_TYPE FILE_DEVICE_MOUSE = 0x0F;
inline constexpr DEVICE_TYPE FILE_DEVICE_UNKNOWN = 0x22;
inline constexpr DEVICE_TYPE FILE_DEVICE_BUS_EXTENDER = 0x2A;

// Returns the new value, as InterlockedDecrement does, while the two exchange helpers return the
// old one.
inline LONG InterlockedIncrement(LONG volatile* value) {
  return __atomic_add_fetch(const_cast<LONG*>(value), 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* value) {
  return __atomic_sub_fetch(const_cast<LONG*>(value), 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(const_cast<LONG*>(target), value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the value it found into comparand; on a match comparand
  // already equals the old value. Either way the old value is returned: with target 5 and
  // comparand 3 the result is 5 and the target stays 5.
  __atomic_compare_exchange_n(const_cast<LONG*>(target), &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}
