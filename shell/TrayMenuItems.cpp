#include "shell/TrayMenuItems.h"

#include "device/DebugOutput.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"

#include <pugixml.hpp>

#include <cstring>

namespace {

// A tray menu is a handful of items; a file with more is cut there.
constexpr std::size_t kMaxItems = 32;

bool IsTrue(const pugi::xml_attribute& a) { return a && std::strcmp(a.value(), "true") == 0; }

// The text an element shows: its own "text", else the first one inside it; a resource text is
// looked up in the current language.
std::wstring ShownText(const pugi::xml_node& element) {
  pugi::xml_node holder = element.attribute("text") ? element : pugi::xml_node();
  if (!holder) {
    holder = element.find_node([](const pugi::xml_node& n) { return n.type() == pugi::node_element && n.attribute("text"); });
  }
  if (!holder) return {};
  const std::wstring text = corvane::os::Utf8ToWide(holder.attribute("text").value());
  if (!IsTrue(holder.attribute("resourcetext")) && !IsTrue(element.attribute("resourcetext"))) return text;
  const LPCTSTR translated = CResourceManager::GetInstance()->GetText(text.c_str());
  return translated && *translated ? std::wstring(translated) : text;
}

}  // namespace

CTrayIcon::MenuItems ReadTrayMenuItems(const std::wstring& menuFile) {
  CTrayIcon::MenuItems items;
  const std::wstring path = std::wstring(CPaintManagerUI::GetResourcePath().GetData()) + menuFile;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(corvane::os::WideToUtf8(path).c_str());
  if (!parsed) {
    DebugOutput(L"tray menu: " + menuFile + L" not read: " + corvane::os::Utf8ToWide(parsed.description()));
    return items;
  }
  for (const pugi::xpath_node& found : document.select_nodes("//MenuElement")) {
    if (items.size() >= kMaxItems) break;
    const pugi::xml_node element = found.node();
    const std::wstring name = corvane::os::Utf8ToWide(element.attribute("name").value());
    if (name.empty()) continue;
    items.emplace_back(name, ShownText(element));
  }
  return items;
}
