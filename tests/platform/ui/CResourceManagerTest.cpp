/*
 * Checks how resource texts are loaded, looked up and replaced through the single shared resource
 * manager. Each test writes XML files into a temporary skin folder, loads them by relative path
 * and reads texts by id, either directly or through controls that hold an id. A failed load must
 * leave the previous table in use, and a query interface, when set, is asked before the table.
 */
#include "platform/ui/CResourceManager.h"

#include "UiTestSupport.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

using namespace corvane::ui;
using namespace corvane::ui::test;

namespace {

// The manager is a singleton and outlives each fixture, so TearDown releases it to keep loaded
// tables out of the next test.
class CResourceManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    SkinDiagnostics::Clear();
    skin.Write("lang/en.xml", R"(<Language><Text id="hello" value="Hello"/><Text id="tip" value="A tip"/></Language>)");
    // The id tip is left out on purpose, to show what a control displays when a language has no
    // entry.
    skin.Write("lang/de.xml", R"(<Language><Text id="hello" value="Hallo"/></Language>)");
  }
  void TearDown() override { CResourceManager::GetInstance()->Release(); }
  SkinFolder skin;
  CResourceManager& rm = *CResourceManager::GetInstance();
};

TEST_F(CResourceManagerTest, ResourceTextTranslatesAndFollowsTheLanguage) {
  // The backslash path finds the file that was written with a forward slash.
  ASSERT_TRUE(rm.LoadLanguage(L"lang\\en.xml"));
  UiTestDriver ui;
  ASSERT_TRUE(ui.BuildSkin(LR"(<VerticalLayout>
      <Label name="str_test" resourcetext="true" text="hello" tooltip="tip"/>
      <Label name="plain" text="hello"/>
    </VerticalLayout>)"));
  CControlUI* label = ui.Find(L"str_test");
  EXPECT_EQ(L"Hello", label->GetText().Str());
  EXPECT_EQ(L"A tip", label->GetToolTip().Str());
  EXPECT_EQ(L"hello", ui.Find(L"plain")->GetText().Str());
  // The translator idiom: set an id, read its text.
  label->SetText(L"tip");
  EXPECT_EQ(L"A tip", label->GetText().Str());
  label->SetText(L"hello");

  rm.SetLanguage(L"de");
  ASSERT_TRUE(rm.LoadLanguage(L"lang/de.xml"));
  // Painting first clears any pending paint, so the one seen after ReloadText can only come from
  // that call.
  ui.Manager().Paint(nullptr);
  rm.ReloadText();
  EXPECT_TRUE(ui.Manager().IsPaintPending());
  // The label keeps the id and not the translated text, so it follows the new table without
  // another SetText.
  EXPECT_EQ(L"Hallo", label->GetText().Str());
  // An id the language lacks shows itself.
  EXPECT_EQ(L"tip", label->GetToolTip().Str());
}

TEST_F(CResourceManagerTest, ABrokenLanguageFileKeepsTheOldTable) {
  ASSERT_TRUE(rm.LoadLanguage(L"lang/en.xml"));
  skin.Write("lang/bad.xml", "<Language><Text id=\"x\" value=\"y\"></Language>");
  EXPECT_FALSE(rm.LoadLanguage(L"lang/bad.xml"));
  // The failures differ in kind: a tag that is never closed, a path that leads out of the skin
  // folder, and a file that does not exist. The English table survives all three.
  EXPECT_FALSE(rm.LoadLanguage(L"../outside.xml"));
  EXPECT_FALSE(rm.LoadLanguage(L"missing.xml"));
  EXPECT_STREQ(L"Hello", rm.GetText(L"hello"));
}

TEST_F(CResourceManagerTest, QueryInterfaceAnswersFirstAndEmptyAnswersFallBack) {
  class Query : public IQueryControlText {
  public:
    // It returns string literals, so the pointers stay valid after the call. An empty answer means
    // no answer, and the lookup moves on to the table.
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR) override { return std::wstring(id) == L"tip" ? L"queried" : L""; }
  } query;
  ASSERT_TRUE(rm.LoadLanguage(L"lang/en.xml"));
  rm.SetTextQueryInterface(&query);
  EXPECT_STREQ(L"queried", rm.GetText(L"tip"));
  EXPECT_STREQ(L"Hello", rm.GetText(L"hello"));
  // When neither the query nor the table knows the id, the result is null and not the id itself.
  EXPECT_EQ(nullptr, rm.GetText(L"absent"));
}

TEST_F(CResourceManagerTest, ResourceMapEntriesNeedNameAndFile) {
  // The argument may be XML text, as here, or a file name, as in the last check. The entry without
  // a file is skipped with a diagnostic and does not fail the load.
  ASSERT_TRUE(rm.LoadResource(L"<Res><Xml name=\"XML_MSG\" file=\"msg.xml\"/><Xml name=\"nofile\"/></Res>"));
  EXPECT_STREQ(L"msg.xml", rm.GetXmlPath(L"XML_MSG"));
  EXPECT_EQ(nullptr, rm.GetXmlPath(L"nofile"));
  EXPECT_TRUE(DiagnosticsMention(L"without name or file"));
  EXPECT_FALSE(rm.LoadResource(L"res.xml"));  // no such file here
}

}  // namespace

namespace {

// Every id is different (t0, t1 and so on), so the number of stored texts can equal the number of
// elements.
std::string LanguageWith(std::size_t count) {
  std::string xml = "<Language>";
  for (std::size_t i = 0; i < count; ++i) xml += "<Text id=\"t" + std::to_string(i) + "\" value=\"v\"/>";
  return xml + "</Language>";
}

TEST_F(CResourceManagerTest, TextCountLimitHoldsAtTheLimitAndFailsOnePast) {
  skin.Write("full.xml", LanguageWith(CResourceManager::kMaxEntries));
  skin.Write("over.xml", LanguageWith(CResourceManager::kMaxEntries + 1));
  ASSERT_TRUE(rm.LoadLanguage(L"full.xml"));
  EXPECT_EQ(CResourceManager::kMaxEntries, rm.TextCount());
  EXPECT_FALSE(rm.LoadLanguage(L"over.xml"));
  // The oversized file is refused as a whole; the count still belongs to the earlier table.
  EXPECT_EQ(CResourceManager::kMaxEntries, rm.TextCount());
}

TEST(CPaintManagerUIPaths, InstancePathEndsWithASeparatorAndResourcePathTakesEitherSlash) {
  const CDuiString instance = CPaintManagerUI::GetInstancePath();
  ASSERT_FALSE(instance.IsEmpty());
  EXPECT_EQ(L'/', instance[instance.GetLength() - 1]);
  CPaintManagerUI::SetResourcePath(L"C:\\prog\\skin");
  // Backslashes become forward slashes and a closing slash is added, so a file name can be
  // appended directly.
  EXPECT_EQ(L"C:/prog/skin/", CPaintManagerUI::GetResourcePath().Str());
}

}  // namespace
