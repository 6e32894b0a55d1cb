/*
 * Tests the HID bus through the Windows-style calls that its users make: enumerate the interfaces,
 * open a path, query the handle and close it. Recording devices are plugged into the one
 * process-wide bus, and the paths in their descriptions are what enumeration must return and what
 * CreateFileW must open. Failures are checked by return value and mostly by GetLastError as well,
 * which has to be read right after the failing call. The bus and the injected errors outlive a
 * test, so the fixture clears both after each one.
 */
#include "platform/hid/HidBackend.h"

#include "platform/hid/HidClass.h"
#include "platform/hid/SetupApi.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "tests/platform/hid/TestDescriptors.h"
#include "tests/platform/hid/TestInterfaces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <memory>

namespace corvane::hid {
namespace {

using test::Describe;
using test::RecordingInterface;

// The bus is a singleton, so whatever a test leaves plugged or injected would turn up in the next
// test's enumeration. TearDown also runs after a fatal failure, which lets tests return early
// without cleaning up.
class HidBusTest : public ::testing::Test {
protected:
  void TearDown() override {
    HidBus::Instance().UnplugAll();
    ClearEnumerationErrors();
  }

  // Hands back the device even if the bus refused it; the refusal is only recorded as a test
  // failure. Tests that expect a refusal therefore call the bus directly.
  std::shared_ptr<RecordingInterface> Plug(HidInterfaceDescription description) {
    auto device = std::make_shared<RecordingInterface>(std::move(description));
    Status status = HidBus::Instance().Plug(device);
    EXPECT_TRUE(status.IsOk()) << (status.IsOk() ? "" : status.GetError().context);
    return device;
  }
};

// The enumeration as its callers run it: size query, then the fetch with cbSize set.
std::vector<std::wstring> EnumerateHidPaths(std::vector<DWORD>* errors = nullptr) {
  GUID guid;
  HidD_GetHidGuid(&guid);
  HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> paths;
  // The loop has no bound of its own and ends only on ERROR_NO_MORE_ITEMS. Another error is noted
  // if the caller asked for errors, and the next index is tried, so one bad interface does not
  // hide those after it.
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
      if (errors) errors->push_back(GetLastError());
      continue;
    }
    DWORD needed = 0;
    // The size query is meant to fail: with no buffer it reports ERROR_INSUFFICIENT_BUFFER and
    // stores the required byte count in needed.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<std::uint8_t> storage(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // cbSize takes the fixed size of the structure and not the size of the buffer; the buffer's
    // length is passed separately as needed.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    // Copies the path out, since storage is freed at the end of each round.
    paths.emplace_back(detail->DevicePath);
  }
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  return paths;
}

// The ids appear as four lower-case hex digits, so 0x1A2C becomes vid_1a2c. Interface 2 and
// collection 3 become mi_02 and col03, and an absent number drops its part together with the
// separator.
TEST_F(HidBusTest, PathsHaveTheOriginalForm) {
  EXPECT_EQ(MakeInterfacePath(0x1A2C, 0x0E24, 2u, 3u, L"7&2a1b3c4d&0&0002"),
            L"\\\\?\\hid#vid_1a2c&pid_0e24&mi_02&col03#7&2a1b3c4d&0&0002#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  EXPECT_EQ(MakeInterfacePath(0x046D, 0xC077, std::nullopt, std::nullopt, L"6&1&0&0000"),
            L"\\\\?\\hid#vid_046d&pid_c077#6&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
}

TEST_F(HidBusTest, EnumerationIsEmptyWithoutInterfaces) { EXPECT_TRUE(EnumerateHidPaths().empty()); }

TEST_F(HidBusTest, EnumerationListsPlugOrderAndIsStable) {
  auto a = Plug(Describe(test::kVendorCommand, 0x1A2C, 0x0E24, 2u, std::nullopt));
  auto b = Plug(Describe(test::kBootMouse, 0x046D, 0xC077, std::nullopt, std::nullopt));
  auto c = Plug(Describe(test::kKeyboardWithConsumer, 0x1A2C, 0x0E25, 1u, 2u, 1));
  const std::vector<std::wstring> expected = {a->Description().path, b->Description().path, c->Description().path};
  EXPECT_EQ(EnumerateHidPaths(), expected);
  EXPECT_EQ(EnumerateHidPaths(), expected);
  // Removing the middle interface must close the gap and leave the other two in their order.
  ASSERT_TRUE(HidBus::Instance().Unplug(b->Description().path));
  EXPECT_EQ(EnumerateHidPaths(), (std::vector<std::wstring>{expected[0], expected[2]}));
}

TEST_F(HidBusTest, InjectedEnumerationErrorSkipsOnlyThatIndex) {
  auto a = Plug(Describe(test::kBootMouse, 0x0001, 0x0001, std::nullopt, std::nullopt));
  auto b = Plug(Describe(test::kBootMouse, 0x0001, 0x0002, std::nullopt, std::nullopt));
  auto c = Plug(Describe(test::kBootMouse, 0x0001, 0x0003, std::nullopt, std::nullopt));
  // Index 1 is the second interface, b. Its path is missing from the result while the error is
  // reported once, and a and c are still found.
  InjectEnumerationError(1, ERROR_GEN_FAILURE);
  std::vector<DWORD> errors;
  EXPECT_EQ(EnumerateHidPaths(&errors), (std::vector<std::wstring>{a->Description().path, c->Description().path}));
  EXPECT_EQ(errors, (std::vector<DWORD>{ERROR_GEN_FAILURE}));
}

TEST_F(HidBusTest, DetailFetchChecksSizeFieldAndBuffer) {
  auto a = Plug(Describe(test::kBootMouse, 0x0001, 0x0001, std::nullopt, std::nullopt));
  GUID guid;
  HidD_GetHidGuid(&guid);
  HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 0, &data));
  DWORD needed = 0;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr));
  // The size covers the DWORD, the path and its terminating zero. Where WCHAR has four bytes, a
  // path of 80 characters needs 4 + 81 * 4 = 328 bytes.
  EXPECT_EQ(needed, sizeof(DWORD) + (a->Description().path.size() + 1) * sizeof(WCHAR));
  std::vector<std::uint8_t> storage(needed);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
  detail->cbSize = 0;  // size field not set
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The size field has to be valid again here, so that the next call fails because of the short
  // buffer and nothing else.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  // One byte too few is already refused; the path is not cut to fit.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed - 1, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SP_DEVICE_INTERFACE_DATA past{};
  past.cbSize = sizeof(past);
  // Only one interface is plugged, so index 1 is the first one past the end.
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 1, &past));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  // The set is gone after the first call, so destroying it again or enumerating with it must fail
  // instead of touching released state.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(HidBusTest, PlugRefusesBadDescriptorsDuplicatePathsAndMissingCollections) {
  auto good = Plug(Describe(test::kBootMouse, 0x0001, 0x0001, std::nullopt, std::nullopt));
  // Same ids but another descriptor: the two descriptions share a path, and the path alone makes
  // them duplicates.
  Status duplicate = HidBus::Instance().Plug(
      std::make_shared<RecordingInterface>(Describe(test::kVendorCommand, 0x0001, 0x0001, std::nullopt, std::nullopt)));
  EXPECT_EQ(duplicate.Code(), ErrorCode::AlreadyExists);
  // The two bytes open a collection that nothing closes, which the error text must say.
  Status broken = HidBus::Instance().Plug(
      std::make_shared<RecordingInterface>(Describe({0xA1, 0x01}, 0x0002, 0x0001, std::nullopt, std::nullopt)));
  EXPECT_EQ(broken.Code(), ErrorCode::BadData);
  EXPECT_NE(broken.GetError().context.find("collection not closed"), std::string::npos) << broken.GetError().context;
  // Asks for a second top-level collection, which the boot mouse descriptor does not have.
  Status noCollection = HidBus::Instance().Plug(
      std::make_shared<RecordingInterface>(Describe(test::kBootMouse, 0x0003, 0x0001, std::nullopt, 2u, 1)));
  EXPECT_EQ(noCollection.Code(), ErrorCode::BadData);
  HidInterfaceDescription wrongPrefix = Describe(test::kBootMouse, 0x0004, 0x0001, std::nullopt, std::nullopt);
  wrongPrefix.path = L"\\\\.\\NotHid";
  EXPECT_EQ(HidBus::Instance().Plug(std::make_shared<RecordingInterface>(wrongPrefix)).Code(), ErrorCode::InvalidArgument);
  // Four refusals later the bus still holds just the first device, so a refused plug leaves
  // nothing behind.
  EXPECT_EQ(HidBus::Instance().Paths().size(), 1u);
}

TEST_F(HidBusTest, AttributesAndCapsThroughAHandleWithNoAccessRights) {
  auto device = Plug(Describe(test::kKeyboardWithConsumer, 0x1A2C, 0x0E25, 1u, 2u, 1));
  // Path case does not matter, as on the original platform.
  std::wstring upper = device->Description().path;
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  // Opened with access 0, which is enough for the attribute and descriptor queries below, though
  // not meant for reading or writing reports.
  HANDLE handle = CreateFileW(upper.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  HIDD_ATTRIBUTES attributes{};
  ASSERT_TRUE(HidD_GetAttributes(handle, &attributes));
  EXPECT_EQ(attributes.Size, sizeof(HIDD_ATTRIBUTES));
  EXPECT_EQ(attributes.VendorID, 0x1A2C);
  EXPECT_EQ(attributes.ProductID, 0x0E25);
  EXPECT_EQ(attributes.VersionNumber, 0x0105);
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  ASSERT_TRUE(HidD_GetPreparsedData(handle, &preparsed));
  HIDP_CAPS caps{};
  EXPECT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(caps.UsagePage, 0x0C);  // the second top-level collection
  EXPECT_EQ(caps.Usage, 0x01);
  // One byte for the report ID and two for the 16-bit usage, matching the three-byte report
  // decoded further down.
  EXPECT_EQ(caps.InputReportByteLength, 3);
  USHORT count = caps.NumberInputButtonCaps;
  std::vector<HIDP_BUTTON_CAPS> buttons(count);
  // count goes in as the capacity of the array and comes back as the number of entries written.
  EXPECT_EQ(HidP_GetSpecificButtonCaps(HidP_Input, 0, 0, 0, buttons.data(), &count, preparsed), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(buttons[0].UsagePage, 0x0C);
  USHORT values = 4;
  HIDP_VALUE_CAPS valueCaps[4];
  // This collection has buttons but no values, so the capacity of 4 comes back as 0 along with the
  // status.
  EXPECT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0, 0, 0, valueCaps, &values, preparsed), HIDP_STATUS_USAGE_NOT_FOUND);
  EXPECT_EQ(values, 0);
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0x0C, preparsed), 1u);
  // Byte 0 is the report ID, 2. The next two hold the pressed usage with the low byte first, so E9
  // 00 reads as 0x00E9. The cast is needed because 0xE9 does not fit a signed char in a braced
  // list.
  char report[3] = {0x02, static_cast<char>(0xE9), 0x00};
  USAGE usages[1] = {};
  ULONG usageCount = 1;
  EXPECT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, usages, &usageCount, preparsed, report, 3), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(usageCount, 1u);
  EXPECT_EQ(usages[0], 0xE9);
  EXPECT_TRUE(HidD_FreePreparsedData(preparsed));
  // A freed or foreign pointer gives a status, not a crash.
  EXPECT_FALSE(HidD_FreePreparsedData(preparsed));
  EXPECT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);
  EXPECT_EQ(HidP_GetCaps(reinterpret_cast<PHIDP_PREPARSED_DATA>(&caps), &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);
  EXPECT_TRUE(CloseHandle(handle));
}

// Covers a live handle of another kind as well as the null and invalid handle values. The event
// matters most: it is a real handle, so the calls must check what it refers to.
TEST_F(HidBusTest, HidFunctionsRefuseHandlesThatAreNoHidInterface) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HIDD_ATTRIBUTES attributes{};
  EXPECT_FALSE(HidD_GetAttributes(event, &attributes));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(HidD_GetAttributes(nullptr, &attributes));
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  EXPECT_FALSE(HidD_GetPreparsedData(INVALID_HANDLE_VALUE, &preparsed));
  CloseHandle(event);
}

// The path is well formed but nothing is plugged there, so the error must be the one for a missing
// file.
TEST_F(HidBusTest, OpenOfAMissingPathFails) {
  HANDLE handle = CreateFileW(MakeInterfacePath(1, 2, std::nullopt, std::nullopt, L"0").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// One pair of opens on the same path, the first still held while the second is tried. The name
// goes into the failure trace, and secondOpens says whether the second open may succeed.
struct ShareRow {
  const char* name;
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool secondOpens;
};

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;

TEST_F(HidBusTest, ShareModesInBothDirections) {
  // Sharing is checked both ways: the first open must share what the second wants, and the second
  // must share what the first already has. In the third row the holder shares read and write, but
  // the newcomer shares only read while the holder has write access, so it is refused. An open
  // with access 0 takes no part in the check on either side.
  const ShareRow rows[] = {
      {"exclusive holder refuses a writer", R | W, SR, R | W, SR | SW, false},
      {"exclusive holder refuses a write-only opener", R | W, SR, W, SR | SW, false},
      {"a writer refuses a later exclusive open", R | W, SR | SW, R | W, SR, false},
      {"share-nothing holder refuses a reader", R, 0, R, SR | SW, false},
      {"reader refuses an opener that shares no read", R, SR | SW, R, SW, false},
      {"exclusive holder lets a reader in", R | W, SR, R, SR | SW, true},
      {"a reader lets a later exclusive open in", R, SR | SW, R | W, SR, true},
      {"two shared read-write opens", R | W, SR | SW, R | W, SR | SW, true},
      {"no-access open next to an exclusive holder", R | W, SR, 0, SR | SW, true},
      {"no-access open next to a share-nothing holder", R | W, 0, 0, 0, true},
      {"no-access holder restricts nobody", 0, 0, R | W, SR, true},
      {"GENERIC_ALL counts as read and write", GENERIC_ALL, SR, R, SR | SW, true},
      {"GENERIC_ALL holder refuses a writer", GENERIC_ALL, SR, W, SR | SW, false},
  };
  auto device = Plug(Describe(test::kVendorCommand, 0x1A2C, 0x0E24, 2u, std::nullopt));
  const std::wstring& path = device->Description().path;
  for (const ShareRow& row : rows) {
    SCOPED_TRACE(row.name);
    HANDLE first = CreateFileW(path.c_str(), row.firstAccess, row.firstShare, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = CreateFileW(path.c_str(), row.secondAccess, row.secondShare, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (row.secondOpens) {
      EXPECT_NE(second, INVALID_HANDLE_VALUE);
    } else {
      EXPECT_EQ(second, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    // Both handles must be closed before the next row, or this row's holders would restrict the
    // opens that follow.
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    CloseHandle(first);
  }
  // Closing the holder lifts its restriction at once.
  HANDLE exclusive = CreateFileW(path.c_str(), R | W, SR, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  CloseHandle(exclusive);
  // This open asks for write access, which the exclusive handle would have refused had it still
  // counted.
  HANDLE writer = CreateFileW(path.c_str(), R | W, SR | SW, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

TEST_F(HidBusTest, UnplugFailsLaterOpensAndQueries) {
  auto device = Plug(Describe(test::kVendorCommand, 0x1A2C, 0x0E24, 2u, std::nullopt));
  // A copy of the path, used for every open, unplug and reopen below.
  const std::wstring path = device->Description().path;
  HANDLE handle = CreateFileW(path.c_str(), 0, SR | SW, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(HidBus::Instance().Unplug(path));
  EXPECT_FALSE(HidBus::Instance().Unplug(path));
  HIDD_ATTRIBUTES attributes{};
  EXPECT_FALSE(HidD_GetAttributes(handle, &attributes));
  // The open handle outlives the device: it stays a handle, but queries on it now report a lost
  // device. It still has to be closed.
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  HANDLE again = CreateFileW(path.c_str(), 0, SR | SW, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(again, INVALID_HANDLE_VALUE);
  // A new open fails differently from the old handle, because the path no longer leads to an
  // interface.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  CloseHandle(handle);
  // The same device can come back.
  EXPECT_TRUE(HidBus::Instance().Plug(device).IsOk());
  // The device returns under its old path, so the path saved before the unplug opens it again.
  HANDLE back = CreateFileW(path.c_str(), 0, SR | SW, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(back, INVALID_HANDLE_VALUE);
  CloseHandle(back);
}

}  // namespace
}  // namespace corvane::hid
