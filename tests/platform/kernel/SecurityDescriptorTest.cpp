/*
 * Checks the parsing of SDDL text, access decisions for several tokens, the mapping of kernel
 * statuses to Win32 errors, and the error for opening an unknown device. Parsing is all or
 * nothing: text outside the supported form yields no descriptor, not one with the unread part left
 * out.
 */
#include "platform/kernel/SecurityDescriptor.h"
#include "platform/kernel/UserBridge.h"
#include "platform/kernel/NtTypes.h"
#include "platform/os/FileObject.h"
#include "platform/os/LastError.h"

#include "KernelLayerTest.h"

#include <gtest/gtest.h>

namespace {

using SecurityDescriptorTest = corvane::test::KernelLayerTest;
using UserBridgeTest = corvane::test::KernelLayerTest;

using corvane::kernel::SecurityDescriptor;
using corvane::kernel::Token;

// The deny entry and the OI inheritance flag are valid SDDL but are refused as well, since the
// parser does not support them.
TEST_F(SecurityDescriptorTest, RefusesTextItDoesNotUnderstand) {
  const wchar_t* bad[] = {L"", L"O:BA", L"D:P(A;;GA;;;XX)", L"D:P(D;;GA;;;SY)", L"D:P(A;;GZ;;;SY)", L"D:P(A;;GA;;;SY",
                          L"D:P(A;OI;GA;;;SY)"};
  for (const wchar_t* text : bad) EXPECT_FALSE(SecurityDescriptor::FromSddl(text).has_value());
}

TEST_F(SecurityDescriptorTest, GrantsByGroup) {
  auto sd = SecurityDescriptor::FromSddl(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;IU)");
  ASSERT_TRUE(sd.has_value());
  EXPECT_TRUE(sd->AccessCheck(Token::InteractiveUser(), GENERIC_READ | GENERIC_WRITE));
  EXPECT_FALSE(sd->AccessCheck(Token::InteractiveUser(), GENERIC_ALL));
  EXPECT_TRUE(sd->AccessCheck(Token::Administrator(), GENERIC_ALL));
  // Asking for no access at all is still refused when no entry applies to the token, so an empty
  // request is not a free pass.
  EXPECT_FALSE(sd->AccessCheck(Token::NetworkUser(), 0));
}

TEST_F(UserBridgeTest, MapsKernelStatusesToWin32Errors) {
  EXPECT_EQ(corvane::kernel::UserBridge::Win32ErrorOf(STATUS_INVALID_PARAMETER), 87u);
  EXPECT_EQ(corvane::kernel::UserBridge::Win32ErrorOf(STATUS_INVALID_DEVICE_REQUEST), 1u);
  EXPECT_EQ(corvane::kernel::UserBridge::Win32ErrorOf(STATUS_UNSUCCESSFUL), 31u);
  EXPECT_EQ(corvane::kernel::UserBridge::Win32ErrorOf(STATUS_ACCESS_DENIED), 5u);
}

TEST_F(UserBridgeTest, UnknownDeviceNameIsNotFound) {
  corvane::kernel::UserBridge bridge;
  EXPECT_EQ(CreateFileW(L"\\\\.\\NoSuchDevice", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // 2 is ERROR_FILE_NOT_FOUND, what a program sees for a device name that does not exist.
  EXPECT_EQ(GetLastError(), 2u);
}

}  // namespace
