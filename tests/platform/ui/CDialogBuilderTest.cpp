/*
 * Builds control trees from skin XML and checks both the resulting controls and what gets
 * reported. Build hands the builder inline markup, a file name or a resource name, together with
 * the fixture's callback and paint manager. A tag is looked up in the control factory first, then
 * offered to the callback, and finally reported as unknown. Faults in single tags or attributes
 * end up in SkinDiagnostics while the rest is still built; broken XML, refused files and exceeded
 * limits give no root and set the builder's last error message.
 */
#include "platform/ui/CDialogBuilder.h"

#include "UiTestSupport.h"
#include "platform/ui/CControlFactory.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/SkinFiles.h"
#include "platform/ui/StandardControls.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

using namespace corvane::ui;
using namespace corvane::ui::test;

namespace {

// A program control: its own attribute first, then the base's.
class CProbeUI : public CVerticalLayoutUI {
public:
  LPCTSTR GetClass() const override { return L"Probe"; }
  // Answers its own name first and leaves the rest to the base, so the control can still be found
  // as a "Container".
  LPVOID GetInterface(LPCTSTR name) override {
    if (std::wcscmp(name, L"Probe") == 0) return this;
    return CVerticalLayoutUI::GetInterface(name);
  }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override {
    if (std::wcscmp(name, L"probe") == 0) {
      probe = value;
      // Returning here keeps the attribute from the base class, which does not know it; the first
      // test expects no diagnostics at all.
      return;
    }
    CVerticalLayoutUI::SetAttribute(name, value);
  }
  void DoInit() override { ++inits; }
  std::wstring probe;
  int inits = 0;
};

// Stands in for a program's own tag handler. It records each class name it is asked for, so tests
// can see which tags the factory left unanswered and in what order. Returning null means the tag
// is unknown here too.
class TagCallback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR className) override {
    asked.push_back(className);
    if (std::wcscmp(className, L"Gadget") == 0) return new CLabelUI;
    if (std::wcscmp(className, L"SubLayout") == 0) {
      CDialogBuilder nested;
      // The nested build gets no callback, so tags in that file must be known to the factory. It
      // shares the outer manager, which therefore has to be set before the build starts.
      return nested.Create(L"sub/part.xml", nullptr, nullptr, manager);
    }
    return nullptr;
  }
  std::vector<std::wstring> asked;
  CPaintManagerUI* manager = nullptr;
};

}  // namespace

class CDialogBuilderTest : public ::testing::Test {
protected:
  void SetUp() override {
    SkinDiagnostics::Clear();
    // The control is registered as "CProbeUI" but written <Probe> in the markup: the tag is the
    // class name without the leading C and the trailing UI. The cast gives the lambda the base
    // pointer as its return type.
    CControlFactory::GetInstance()->RegistControl(L"CProbeUI", [] { return static_cast<CControlUI*>(new CProbeUI); });
    callback.manager = &manager;
  }
  // The caller owns the returned tree, and a failed build gives an empty pointer. Tests keep the
  // tree in a local, so it is destroyed before the fixture's manager that its controls point to.
  std::unique_ptr<CControlUI> Build(const wchar_t* xml) {
    return std::unique_ptr<CControlUI>(builder.Create(xml, nullptr, &callback, &manager));
  }
  SkinFolder skin;
  CPaintManagerUI manager;
  CDialogBuilder builder;
  TagCallback callback;
};

TEST_F(CDialogBuilderTest, RegisteredClassGetsItsOwnAttributeAndTheBases) {
  auto root = Build(L"<Probe name=\"p\" probe=\"yes\" height=\"40\" bkcolor=\"#FF112233\"/>");
  ASSERT_TRUE(root);
  auto* probe = static_cast<CProbeUI*>(root->GetInterface(L"Probe"));
  ASSERT_NE(nullptr, probe);
  EXPECT_EQ(L"yes", probe->probe);
  EXPECT_EQ(40, probe->GetFixedHeight());
  EXPECT_EQ(0xFF112233u, probe->GetBkColor());
  EXPECT_EQ(L"p", probe->GetName().Str());
  EXPECT_TRUE(SkinDiagnostics::Lines().empty());
  // The factory answers the tag before the callback is asked.
  EXPECT_TRUE(callback.asked.empty());
}

TEST_F(CDialogBuilderTest, UnknownTagsGoToTheCallbackThenToTheDiagnostics) {
  auto root = Build(L"<VerticalLayout><Gadget name=\"g\" text=\"hi\"/><Gizmo name=\"z\"/><Label name=\"l\"/></VerticalLayout>");
  ASSERT_TRUE(root);
  auto* layout = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
  // Gizmo is dropped without ending the build, so Label moves up to index 1. Gadget is made by the
  // callback and still receives its text attribute from the markup.
  ASSERT_EQ(2, layout->GetCount());
  EXPECT_EQ(L"hi", layout->GetItemAt(0)->GetText().Str());
  EXPECT_EQ(L"l", layout->GetItemAt(1)->GetName().Str());
  EXPECT_EQ((std::vector<std::wstring>{L"Gadget", L"Gizmo"}), callback.asked);
  EXPECT_TRUE(DiagnosticsMention(L"unknown class <Gizmo>"));
}

TEST_F(CDialogBuilderTest, UnknownAndMalformedAttributesAreReportedNotGuessed) {
  auto root = Build(L"<Label name=\"l\" height=\"tall\" colour=\"red\" width=\"30\"/>");
  ASSERT_TRUE(root);
  // A bad value leaves the default height of 0 in place, and the width that follows the bad
  // attributes is still applied.
  EXPECT_EQ(0, root->GetFixedHeight());
  EXPECT_EQ(30, root->GetFixedWidth());
  EXPECT_TRUE(DiagnosticsMention(L"bad value for attribute 'height'"));
  EXPECT_TRUE(DiagnosticsMention(L"unknown attribute 'colour' on Label 'l'"));
}

TEST_F(CDialogBuilderTest, NestedFilesBuildThroughIncludeAndThroughTheCallback) {
  skin.Write("sub/part.xml", "<HorizontalLayout name=\"part\"><Button name=\"inner\"/></HorizontalLayout>");
  auto root = Build(L"<VerticalLayout><Include source=\"sub\\part.xml\"/><SubLayout name=\"renamed\"/></VerticalLayout>");
  ASSERT_TRUE(root);
  auto* layout = static_cast<CContainerUI*>(root.get());
  ASSERT_EQ(2, layout->GetCount());
  // The root of the included file takes the place of the Include element itself, so it is a direct
  // child of the layout.
  EXPECT_EQ(L"part", layout->GetItemAt(0)->GetName().Str());
  // The tag's own attributes apply to the root the callback built.
  EXPECT_EQ(L"renamed", layout->GetItemAt(1)->GetName().Str());
  CControlUI* inner = CPaintManagerUI::FindSubControlByName(layout->GetItemAt(1), L"inner");
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(layout->GetItemAt(1), inner->GetParent());
}

TEST_F(CDialogBuilderTest, WindowElementSetsTheWindowStylesAndFonts) {
  // The Window element only configures the manager; the returned root is the VerticalLayout inside
  // it. A style's value is itself an attribute list, so its inner quotes are written as &quot; to
  // survive the XML parse.
  auto root = Build(LR"(<Window size="400,300" caption="0,0,0,30" mininfo="200,100">
      <Font id="1" name="Verdana" size="14" bold="true" default="true"/>
      <Style name="big" value="height=&quot;50&quot; textcolor=&quot;#FFFFFFFF&quot;"/>
      <VerticalLayout><Label name="a" style="big" height="60"/><Label name="b" style="big"/></VerticalLayout>
    </Window>)");
  ASSERT_TRUE(root);
  EXPECT_EQ(400, manager.GetInitSize().cx);
  EXPECT_EQ(30, manager.GetCaptionRect().bottom);
  EXPECT_EQ(100, manager.GetMinInfo().cy);
  ASSERT_NE(nullptr, manager.GetFontInfo(1));
  EXPECT_TRUE(manager.GetFontInfo(1)->bold);
  EXPECT_EQ(L"Verdana", manager.GetDefaultFontInfo().name.Str());
  auto* layout = static_cast<CContainerUI*>(root.get());
  // The control's own attribute overrides its style.
  EXPECT_EQ(60, layout->GetItemAt(0)->GetFixedHeight());
  EXPECT_EQ(50, layout->GetItemAt(1)->GetFixedHeight());
  EXPECT_EQ(0xFFFFFFFFu, static_cast<CLabelUI*>(layout->GetItemAt(1))->GetTextColor());
}

TEST_F(CDialogBuilderTest, SkinFilesComeFromTheResourceMapAndStayBelowTheSkinFolder) {
  skin.Write("res.xml", "<Res><Xml name=\"XML_MAIN\" file=\"main.xml\"/></Res>");
  skin.Write("main.xml", "<Window size=\"10,10\"><Label name=\"m\"/></Window>");
  ASSERT_TRUE(CResourceManager::GetInstance()->LoadResource(L"res.xml"));
  // The text is a resource name here: the map loaded above turns XML_MAIN into main.xml, and that
  // file is then built.
  auto root = Build(L"XML_MAIN");
  ASSERT_TRUE(root);
  EXPECT_EQ(L"m", root->GetName().Str());

  struct Row {
    const char* name;
    const wchar_t* file;
  };
  const Row refused[] = {{"parent folder", L"..\\secret.xml"}, {"absolute", L"/etc/passwd"}, {"missing", L"none.xml"}};
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(Build(row.file));
    EXPECT_FALSE(builder.GetLastErrorMessage().IsEmpty());
  }
  // The resource manager is a process-wide singleton, so its map is emptied to keep XML_MAIN from
  // resolving in other tests.
  CResourceManager::GetInstance()->ResetResourceMap();
}

TEST_F(CDialogBuilderTest, DepthLimitHoldsAtTheLimitAndFailsOnePast) {
  // The label counts as a level, hence depth - 1 layouts around it: nest(3) is two layouts and one
  // label.
  auto nest = [](int depth) {
    std::wstring xml;
    for (int i = 0; i < depth - 1; ++i) xml += L"<VerticalLayout>";
    xml += L"<Label/>";
    for (int i = 0; i < depth - 1; ++i) xml += L"</VerticalLayout>";
    return xml;
  };
  EXPECT_TRUE(Build(nest(CDialogBuilder::kMaxDepth).c_str()));
  EXPECT_FALSE(Build(nest(CDialogBuilder::kMaxDepth + 1).c_str()));
  EXPECT_NE(-1, builder.GetLastErrorMessage().Find(L"nesting deeper"));
}

TEST_F(CDialogBuilderTest, BrokenXmlAndChildrenOfLeavesAreReported) {
  // Mismatched tags fail the whole build, whereas a child inside a leaf control is only reported
  // and the leaf is still returned.
  EXPECT_FALSE(Build(L"<VerticalLayout><Label></VerticalLayout>"));
  auto root = Build(L"<Label name=\"leaf\"><Button/></Label>");
  ASSERT_TRUE(root);
  EXPECT_TRUE(DiagnosticsMention(L"which holds no children"));
}

TEST_F(CDialogBuilderTest, EveryParentPointerIsTheContainerThatOwnsTheChild) {
  auto root = Build(L"<VerticalLayout><HorizontalLayout><Button/><Option/></HorizontalLayout><TabLayout><Label/></TabLayout></VerticalLayout>");
  ASSERT_TRUE(root);
  // A std::function is used because the lambda has to call itself. The recursion ends at controls
  // that return null for "Container", and the manager is checked along with the parent at every
  // level.
  std::function<void(CControlUI*)> check = [&](CControlUI* c) {
    auto* container = static_cast<CContainerUI*>(c->GetInterface(L"Container"));
    if (!container) return;
    for (int i = 0; i < container->GetCount(); ++i) {
      EXPECT_EQ(c, container->GetItemAt(i)->GetParent());
      EXPECT_EQ(&manager, container->GetItemAt(i)->GetManager());
      check(container->GetItemAt(i));
    }
  };
  check(root.get());
}

TEST_F(CDialogBuilderTest, ControlCountLimitHoldsAtTheLimitAndFailsOnePast) {
  auto flat = [](int controls) {
    std::wstring xml = L"<VerticalLayout>";
    // Starts at 1 because the root layout counts as a control: flat(3) is the layout and two
    // children.
    for (int i = 1; i < controls; ++i) xml += L"<Control/>";
    return xml + L"</VerticalLayout>";
  };
  EXPECT_TRUE(Build(flat(CDialogBuilder::kMaxControls).c_str()));
  EXPECT_FALSE(Build(flat(CDialogBuilder::kMaxControls + 1).c_str()));
}

TEST_F(CDialogBuilderTest, AFileThatIncludesItselfFailsInsteadOfRecursingForever) {
  skin.Write("loop.xml", "<VerticalLayout><Include source=\"loop.xml\"/></VerticalLayout>");
  // The include limit fails the whole build, so no partly built tree is returned.
  EXPECT_FALSE(Build(L"loop.xml"));
  EXPECT_NE(-1, builder.GetLastErrorMessage().Find(L"nest deeper"));
}

TEST_F(CDialogBuilderTest, OversizedSkinFilesAreRefused) {
  // The text alone fills the limit, and the markup around it puts the file 16 bytes over.
  skin.Write("huge.xml", "<Label text=\"" + std::string(kMaxSkinFileBytes, 'x') + "\"/>");
  EXPECT_FALSE(Build(L"huge.xml"));
  EXPECT_NE(-1, builder.GetLastErrorMessage().Find(L"too large"));
}

TEST_F(CDialogBuilderTest, BadSkinsGiveDiagnosticsNeverACrash) {
  struct Row {
    const char* name;
    const wchar_t* xml;
    const wchar_t* diagnostic;
  };
  const Row rows[] = {
      {"style naming itself", LR"(<Window><Style name="s" value="style=&quot;s&quot;"/><Label style="s"/></Window>)",
       L"styles nest deeper"},
      {"unknown style", L"<Label style=\"nope\"/>", L"unknown style 'nope'"},
      {"broken style list", LR"(<Window><Style name="s" value="height=30"/><Label style="s"/></Window>)",
       L"malformed attribute list"},
      {"include without source", L"<VerticalLayout><Include/></VerticalLayout>", L"<Include> without source"},
      {"bad window attribute", L"<Window size=\"big\"><Label/></Window>", L"window attribute size"},
      {"second root", L"<Window><Label/><Label/></Window>", L"second root"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so a message left by the previous skin cannot satisfy this one.
    SkinDiagnostics::Clear();
    // The result is dropped on purpose: the rows only fix which message appears, not whether a
    // root is returned.
    Build(row.xml);
    EXPECT_TRUE(DiagnosticsMention(row.diagnostic));
  }
}
