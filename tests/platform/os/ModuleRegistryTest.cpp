/*
 * Tests a registry that lets ordinary functions stand in for a DLL behind the Windows loader
 * calls. The fixture registers two functions under one file name, and the tests load, look up and
 * free that module through LoadLibraryW, GetProcAddress and FreeLibrary. Loads are counted per
 * module and the registry is shared state, so each test must free what it loads before the fixture
 * is torn down.
 */
#include "platform/os/ModuleRegistry.h"

#include "platform/os/LastError.h"

#include <gtest/gtest.h>

namespace corvane::os {
namespace {

int UniFunc() { return 41; }
int UniFunc2(int x) { return x * 2; }

class ModuleRegistryTest : public ::testing::Test {
protected:
  ModuleRegistryTest() {
    EXPECT_TRUE(ModuleRegistry::Register(L"CommFunc.dll", {{"UniFunc", ModuleRegistry::Export(&UniFunc)},
                                                           {"UniFunc2", ModuleRegistry::Export(&UniFunc2)}}));
  }
  // The name is unregistered first and the count read afterwards, which works because loaded
  // handles outlive the registration. A test that forgets a FreeLibrary fails here.
  ~ModuleRegistryTest() override {
    ModuleRegistry::Unregister(L"CommFunc.dll");
    EXPECT_EQ(ModuleRegistry::LoadCount(L"CommFunc.dll"), 0u) << "a module was not freed";
  }
};

// Only the part after the last slash or backslash is compared, ignoring case.
// "C:\Program\CommFunc.dll" therefore matches, while "CommFunc.dll/other.dll" is looked up as
// other.dll and is not found. No extension is added to a bare name.
TEST_F(ModuleRegistryTest, FindsTheStandInByFinalFileNameCaseBlind) {
  struct Row {
    const char* name;
    const wchar_t* path;
    bool found;
  } rows[] = {
      {"bare", L"CommFunc.dll", true},
      {"other case", L"COMMFUNC.DLL", true},
      {"slash path", L"/opt/corvane/SDK/x86/vista/commfunc.dll", true},
      {"backslash path", L"C:\\Program\\CommFunc.dll", true},
      {"other name", L"DrvInDll.dll", false},
      {"name as folder", L"CommFunc.dll/other.dll", false},
      {"no extension", L"CommFunc", false},
      {"empty", L"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetLastError(0);
    HMODULE module = LoadLibraryW(row.path);
    EXPECT_EQ(module != nullptr, row.found);
    if (module != nullptr) {
      EXPECT_TRUE(FreeLibrary(module));
    } else {
      EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    }
  }
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"DrvInDll.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModuleRegistryTest, ResolvesExportsThatCallTheStandIn) {
  HMODULE module = LoadLibraryExW(L"SDK/CommFunc.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr);
  auto uniFunc = reinterpret_cast<int (*)()>(GetProcAddress(module, "UniFunc"));
  // The cast must restore the exact type that was registered, as calling through a different
  // function type is undefined.
  auto uniFunc2 = reinterpret_cast<int (*)(int)>(GetProcAddress(module, "UniFunc2"));
  ASSERT_NE(uniFunc, nullptr);
  ASSERT_NE(uniFunc2, nullptr);
  EXPECT_EQ(uniFunc(), 41);
  EXPECT_EQ(uniFunc2(5), 10);

  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "unifunc"), nullptr) << "symbol names are case-sensitive";
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A pointer with such a small value stands for an ordinal, not a string, so it must not be read
  // as text.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(1)), nullptr) << "ordinals are not exported";
  EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleRegistryTest, LoadingTwiceSharesOneHandleUntilBothAreFreed) {
  HMODULE first = LoadLibraryW(L"CommFunc.dll");
  HMODULE second = LoadLibraryW(L"commfunc.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(ModuleRegistry::LoadCount(L"CommFunc.dll"), 2u);
  EXPECT_TRUE(FreeLibrary(first));
  // One of two loads is still open, so the shared handle must go on working.
  EXPECT_NE(GetProcAddress(second, "UniFunc"), nullptr);
  EXPECT_TRUE(FreeLibrary(second));
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(second)) << "freed more often than loaded";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(second, "UniFunc"), nullptr) << "a freed handle names nothing";
}

TEST_F(ModuleRegistryTest, UnregisteredStandInIsAbsentButLoadedHandlesStayValid) {
  HMODULE module = LoadLibraryW(L"CommFunc.dll");
  ASSERT_NE(module, nullptr);
  ModuleRegistry::Unregister(L"COMMFUNC.dll");
  EXPECT_FALSE(ModuleRegistry::IsRegistered(L"CommFunc.dll"));
  EXPECT_EQ(LoadLibraryW(L"CommFunc.dll"), nullptr);
  // Removing the registration only stops new loads; the open handle still resolves its exports
  // until it is freed.
  EXPECT_NE(GetProcAddress(module, "UniFunc2"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleRegistryTest, RegistrationRefusesDuplicatesAndPaths) {
  // Names are compared without regard to case, so this is a duplicate of the fixture's module.
  EXPECT_EQ(ModuleRegistry::Register(L"commfunc.DLL", {}).Code(), ErrorCode::AlreadyExists);
  // Lookup uses only the final file name, so an entry registered with a folder could never be
  // found.
  EXPECT_EQ(ModuleRegistry::Register(L"SDK/x.dll", {}).Code(), ErrorCode::InvalidArgument);
  EXPECT_EQ(ModuleRegistry::Register(L"", {}).Code(), ErrorCode::InvalidArgument);
  // The second parameter is reserved and must be null, so the load fails even though the module is
  // registered.
  EXPECT_EQ(LoadLibraryExW(L"CommFunc.dll", reinterpret_cast<HANDLE>(4), 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetProcAddress(nullptr, "UniFunc"), nullptr);
}

}  // namespace
}  // namespace corvane::os
