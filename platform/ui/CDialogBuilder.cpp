/*
 * Turns skin XML into a tree of controls. Create loads and parses the text and hands the elements
 * to a Build, whose Control and Children call each other down the tree, while Include starts a new
 * Create for another file. Problems come in two grades: an unknown tag or a misplaced child is
 * reported and skipped, but a broken limit or a failed include is recorded by Fail and ends the
 * whole build. Window settings are applied before the controls are built, because a control's
 * attributes may name a style.
 */
#include "platform/ui/CDialogBuilder.h"

#include "platform/os/TextConvert.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CControlFactory.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/SkinDiagnostics.h"
#include "platform/ui/SkinFiles.h"

#include <pugixml.hpp>

#include <cstring>
#include <memory>

namespace {

using corvane::os::Utf8ToWide;
using corvane::os::WideToUtf8;
using corvane::ui::SkinDiagnostics;

constexpr int kMaxIncludeDepth = 16;
// Counts the Create calls now building on this thread, across all CDialogBuilder objects, so a
// skin file that includes itself ends with an error at the 17th level.
thread_local int t_includeDepth = 0;

class Build {
public:
  Build(IDialogBuilderCallback* callback, CPaintManagerUI* manager, std::wstring source)
      : m_callback(callback), m_manager(manager), m_source(std::move(source)) {}

  std::unique_ptr<CControlUI> Control(const pugi::xml_node& node, int depth);
  void WindowElement(const pugi::xml_node& node);
  bool Failed() const { return !m_error.empty(); }
  const std::wstring& Error() const { return m_error; }
  // Keeps only the first reason. A non-empty m_error is also the flag that Failed reads to stop
  // the loops above.
  void Fail(const std::wstring& why) {
    if (m_error.empty()) m_error = m_source + L": " + why;
  }

private:
  CControlUI* Create(const std::wstring& tag);
  void ApplyAttributes(CControlUI& control, const pugi::xml_node& node);
  void Children(CControlUI& control, const pugi::xml_node& node, int depth);
  std::unique_ptr<CControlUI> Include(const pugi::xml_node& node);

  IDialogBuilderCallback* m_callback;
  CPaintManagerUI* m_manager;
  std::wstring m_source;
  std::wstring m_error;
  // Elements this Build has met, includes and unknown tags among them. An included file counts
  // from zero in its own Build.
  int m_count = 0;
};

bool IsSettingElement(const char* name) {
  return std::strcmp(name, "Font") == 0 || std::strcmp(name, "Style") == 0;
}

// The factory is asked first, so the callback cannot replace a class the factory already makes.
CControlUI* Build::Create(const std::wstring& tag) {
  if (CControlUI* control = CControlFactory::GetInstance()->CreateControl(tag.c_str())) return control;
  return m_callback ? m_callback->CreateControl(tag.c_str()) : nullptr;
}

void Build::ApplyAttributes(CControlUI& control, const pugi::xml_node& node) {
  // A named style first, so the control's own attributes override it.
  if (auto style = node.attribute("style")) control.SetAttribute(L"style", Utf8ToWide(style.value()).c_str());
  for (const auto& attr : node.attributes()) {
    if (std::strcmp(attr.name(), "style") == 0) continue;
    control.SetAttribute(Utf8ToWide(attr.name()).c_str(), Utf8ToWide(attr.value()).c_str());
  }
}

std::unique_ptr<CControlUI> Build::Include(const pugi::xml_node& node) {
  const std::wstring source = Utf8ToWide(node.attribute("source").value());
  if (source.empty()) {
    SkinDiagnostics::Report(m_source + L": <Include> without source");
    return nullptr;
  }
  CDialogBuilder nested;
  // The nested build gets no parent, so its root comes back unattached and the caller puts it
  // where the Include element stood.
  std::unique_ptr<CControlUI> root(nested.Create(source.c_str(), nullptr, m_callback, m_manager, nullptr));
  if (!root) Fail(L"include '" + source + L"' failed: " + nested.GetLastErrorMessage().Str());
  return root;
}

void Build::Children(CControlUI& control, const pugi::xml_node& node, int depth) {
  // The cast from LPVOID holds only if GetInterface answers "Container" with a CContainerUI
  // pointer. Null marks a control that takes no children.
  auto* container = static_cast<CContainerUI*>(control.GetInterface(L"Container"));
  for (const auto& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (!container) {
      SkinDiagnostics::Report(m_source + L": <" + Utf8ToWide(child.name()) + L"> inside " + control.GetClass() +
                              L" '" + control.GetName().Str() + L"', which holds no children");
      continue;
    }
    auto built = Control(child, depth + 1);
    // Tested apart from the null check below, because null alone means only that this child was
    // skipped and its siblings are still built.
    if (Failed()) return;
    if (built) container->Add(built.release());
  }
}

std::unique_ptr<CControlUI> Build::Control(const pugi::xml_node& node, int depth) {
  // The root is at depth 1, so 64 levels pass and the 65th fails.
  if (depth > CDialogBuilder::kMaxDepth) {
    Fail(L"nesting deeper than " + std::to_wstring(CDialogBuilder::kMaxDepth));
    return nullptr;
  }
  if (++m_count > CDialogBuilder::kMaxControls) {
    Fail(L"more than " + std::to_wstring(CDialogBuilder::kMaxControls) + L" controls");
    return nullptr;
  }
  const std::wstring tag = Utf8ToWide(node.name());
  if (tag == L"Include") return Include(node);
  std::unique_ptr<CControlUI> control(Create(tag));
  if (!control) {
    SkinDiagnostics::Report(m_source + L": unknown class <" + tag + L">");
    return nullptr;
  }
  // The manager is set before the attributes so that their setters can use it. Children come last,
  // so reports about them can show the name this control was given.
  if (m_manager) control->SetManager(m_manager, nullptr, false);
  ApplyAttributes(*control, node);
  Children(*control, node, depth);
  if (Failed()) return nullptr;
  return control;
}

void Build::WindowElement(const pugi::xml_node& node) {
  for (const auto& attr : node.attributes()) {
    const std::wstring name = Utf8ToWide(attr.name());
    const std::wstring value = Utf8ToWide(attr.value());
    if (m_manager && !m_manager->SetWindowAttribute(name.c_str(), value.c_str())) {
      SkinDiagnostics::Report(m_source + L": unknown or bad window attribute " + name + L"='" + value + L"'");
    }
  }
  if (!m_manager) return;
  for (const auto& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::strcmp(child.name(), "Style") == 0) {
      m_manager->AddStyle(Utf8ToWide(child.attribute("name").value()).c_str(),
                          Utf8ToWide(child.attribute("value").value()).c_str());
    } else if (std::strcmp(child.name(), "Font") == 0) {
      const std::wstring face = Utf8ToWide(child.attribute("name").value());
      const int size = child.attribute("size").as_int(12);
      const bool bold = child.attribute("bold").as_bool();
      const bool underline = child.attribute("underline").as_bool();
      const bool italic = child.attribute("italic").as_bool();
      const bool shared = child.attribute("shared").as_bool();
      // id and default are independent: a font with both is passed on twice, and one with neither
      // is dropped.
      if (child.attribute("id")) {
        m_manager->AddFont(child.attribute("id").as_int(), face.c_str(), size, bold, underline, italic, shared);
      }
      if (child.attribute("default").as_bool()) m_manager->SetDefaultFont(face.c_str(), size, bold, underline, italic, shared);
    }
  }
}

}  // namespace

CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
  m_lastError.Empty();
  auto fail = [&](const std::wstring& why) -> CControlUI* {
    m_lastError = why;
    SkinDiagnostics::Report(why);
    return nullptr;
  };
  if (!xml || !*xml) return fail(L"no skin given");
  if (t_includeDepth >= kMaxIncludeDepth) return fail(L"skin files nest deeper than " + std::to_wstring(kMaxIncludeDepth));

  std::string text;
  std::wstring source = L"inline skin";
  if (corvane::ui::IsInlineXml(xml)) {
    text = WideToUtf8(xml);
  } else {
    LPCTSTR mapped = CResourceManager::GetInstance()->GetXmlPath(xml);
    source = mapped ? mapped : xml;
    auto data = corvane::ui::ReadSkinFile(source);
    if (!data) return fail(source + L": " + Utf8ToWide(data.GetError().context));
    text = std::move(data).Value();
  }
  // The nodes given to Build are handles into doc, so doc must outlive the build.
  pugi::xml_document doc;
  const auto parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    return fail(source + L": " + Utf8ToWide(parsed.description()) + L" at byte " + std::to_wstring(parsed.offset));
  }

  // Keep returns out of the stretch up to the matching decrement: a count left too high would
  // reduce the nesting allowed to later builds on this thread.
  ++t_includeDepth;
  Build build(callback, manager, source);
  std::unique_ptr<CControlUI> root;
  pugi::xml_node top = doc.document_element();
  if (std::strcmp(top.name(), "Window") == 0) {
    build.WindowElement(top);
    for (const auto& child : top.children()) {
      if (child.type() != pugi::node_element || IsSettingElement(child.name())) continue;
      // root is still null if an earlier child had an unknown class, so the next child can become
      // the root.
      if (root) {
        SkinDiagnostics::Report(source + L": second root <" + Utf8ToWide(child.name()) + L"> ignored");
        continue;
      }
      root = build.Control(child, 1);
      if (build.Failed()) break;
    }
  } else {
    root = build.Control(top, 1);
  }
  --t_includeDepth;

  if (build.Failed()) return fail(build.Error());
  if (!root) return fail(source + L": no control built");
  if (parent) {
    auto* container = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
    // The built tree is destroyed on this return, as root still owns it.
    if (!container) return fail(source + L": parent holds no children");
    container->Add(root.get());
  }
  // Without a parent the caller now owns the tree. With one, the parent holds it and the returned
  // pointer is only for access.
  return root.release();
}
