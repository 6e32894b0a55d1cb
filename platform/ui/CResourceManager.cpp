/*
 * Reads resource maps and language files with pugixml into two string maps and answers lookups
 * from them. Both loaders parse through LoadDocument and collect into a local map, so a load that
 * fails halfway leaves the members as they were. A resource map is then merged into the present
 * one, while a language file replaces the whole text table. GetXmlPath, and GetText when it
 * answers from the table, return pointers into the stored strings, which hold only until that
 * entry is changed or cleared.
 */
#include "platform/ui/CResourceManager.h"

#include "platform/os/TextConvert.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/SkinDiagnostics.h"
#include "platform/ui/SkinFiles.h"

#include <pugixml.hpp>

namespace {

using corvane::os::Utf8ToWide;
using corvane::os::WideToUtf8;

// Loads a document from inline XML or a skin file; reports why when it cannot.
bool LoadDocument(pugi::xml_document& doc, LPCTSTR xml, const wchar_t* what) {
  std::string text;
  if (corvane::ui::IsInlineXml(xml)) {
    text = WideToUtf8(xml);
  } else {
    // A null name is read as an empty one, because the reader's result decides what is reported.
    auto data = corvane::ui::ReadSkinFile(xml ? xml : L"");
    if (!data) {
      corvane::ui::SkinDiagnostics::Report(std::wstring(what) + L": " + Utf8ToWide(data.GetError().context));
      return false;
    }
    text = std::move(data).Value();
  }
  // load_buffer parses its own copy, so the document stays valid after text goes out of scope.
  const auto result = doc.load_buffer(text.data(), text.size());
  if (!result) {
    corvane::ui::SkinDiagnostics::Report(std::wstring(what) + L": " + Utf8ToWide(result.description()) +
                                         L" at byte " + std::to_wstring(result.offset));
    return false;
  }
  return true;
}

}  // namespace

CResourceManager* CResourceManager::GetInstance() {
  static CResourceManager instance;
  return &instance;
}

bool CResourceManager::LoadResource(LPCTSTR xml, LPCTSTR) {
  pugi::xml_document doc;
  if (!LoadDocument(doc, xml, L"resource map")) return false;
  std::map<std::wstring, std::wstring> entries;
  for (const auto& node : doc.document_element().children()) {
    // Comments and stray text between the entries are nodes too and are passed over without a
    // report.
    if (node.type() != pugi::node_element) continue;
    const std::wstring name = Utf8ToWide(node.attribute("name").value());
    const std::wstring file = Utf8ToWide(node.attribute("file").value());
    if (name.empty() || file.empty()) {
      corvane::ui::SkinDiagnostics::Report(L"resource map entry without name or file: <" +
                                           Utf8ToWide(node.name()) + L">");
      continue;
    }
    // The limit is tested before the name is looked at: with kMaxEntries names held, a further
    // valid entry fails the load even if it repeats a name.
    if (entries.size() >= kMaxEntries) {
      corvane::ui::SkinDiagnostics::Report(L"resource map: more than " + std::to_wstring(kMaxEntries) + L" entries");
      return false;
    }
    // Within one file the last entry for a name wins.
    entries[name] = file;
  }
  // Names from earlier loads stay unless this file maps them again.
  for (auto& [name, file] : entries) m_resources[name] = std::move(file);
  return true;
}

LPCTSTR CResourceManager::GetXmlPath(LPCTSTR name) const {
  if (!name) return nullptr;
  auto it = m_resources.find(name);
  return it == m_resources.end() ? nullptr : it->second.c_str();
}

bool CResourceManager::LoadLanguage(LPCTSTR xml) {
  pugi::xml_document doc;
  if (!LoadDocument(doc, xml, L"language file")) return false;
  std::map<std::wstring, std::wstring> texts;
  for (const auto& node : doc.document_element().children()) {
    if (node.type() != pugi::node_element) continue;
    const std::wstring id = Utf8ToWide(node.attribute("id").value());
    if (id.empty()) {
      corvane::ui::SkinDiagnostics::Report(L"language entry without id: <" + Utf8ToWide(node.name()) + L">");
      continue;
    }
    if (texts.size() >= kMaxEntries) {
      corvane::ui::SkinDiagnostics::Report(L"language file: more than " + std::to_wstring(kMaxEntries) + L" texts");
      return false;
    }
    // An entry without a value attribute is stored as empty text, so GetText returns an empty
    // string for it, not null, and HasText is true.
    texts[id] = Utf8ToWide(node.attribute("value").value());
  }
  m_texts = std::move(texts);
  return true;
}

LPCTSTR CResourceManager::GetText(LPCTSTR id, LPCTSTR type) {
  if (!id || !*id) return nullptr;
  if (m_query) {
    LPCTSTR answer = m_query->QueryControlText(id, type);
    // An empty answer counts as none and falls through to the table.
    if (answer && *answer) {
      // One slot serves the answers for all ids, so the next answered query overwrites it; use the
      // returned pointer before asking again.
      m_queried = answer;
      return m_queried;
    }
  }
  auto it = m_texts.find(id);
  return it == m_texts.end() ? nullptr : it->second.c_str();
}

bool CResourceManager::HasText(LPCTSTR id) const { return id && m_texts.count(id) != 0; }

void CResourceManager::ReloadText() {
  // Texts are resolved when read; what is left is to lay out and paint every window anew.
  for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers()) {
    // Windows that belong to another thread are skipped and not touched from here.
    if (!manager->IsOwnerThread()) continue;
    if (CControlUI* root = manager->GetRoot()) root->NeedUpdate();
    manager->NeedUpdate();
    manager->Invalidate();
  }
}

void CResourceManager::Release() {
  m_resources.clear();
  m_texts.clear();
  m_language.Empty();
  // The query interface is only forgotten, not deleted.
  m_query = nullptr;
}
