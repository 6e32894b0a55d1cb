#pragma once
// Skin resources of the program: the resource map of "res.xml" (names such as "XML_MAIN" to skin
// files) and the language text table that resource texts are translated through. UI thread.

#include "platform/ui/CDuiString.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/UIEvents.h"

#include <map>
#include <optional>
#include <string>

class CResourceManager {
public:
  static CResourceManager* GetInstance();

  // Reads a resource map: a skin file below the resource folder, or the XML text itself.
  // Entries: <Res><Xml name="XML_MAIN" file="main.xml"/>...</Res>.
  bool LoadResource(LPCTSTR xml, LPCTSTR type = nullptr);
  // The skin file a resource name stands for; null when the name is not mapped.
  LPCTSTR GetXmlPath(LPCTSTR name) const;
  void ResetResourceMap() { m_resources.clear(); }

  void SetLanguage(LPCTSTR language) { m_language = language; }
  LPCTSTR GetLanguage() const { return m_language; }
  // Replaces the text table with a language file (below the resource folder) or XML text:
  // <Language><Text id="..." value="..."/>...</Language>. On failure the old table stays.
  bool LoadLanguage(LPCTSTR xml);
  void SetTextQueryInterface(IQueryControlText* query) { m_query = query; }
  // The text of an id: the query interface's answer, else the table's; null when neither has it.
  LPCTSTR GetText(LPCTSTR id, LPCTSTR type = nullptr);
  bool HasText(LPCTSTR id) const;
  std::size_t TextCount() const { return m_texts.size(); }
  // Every window resolves its text ids again and is laid out and painted anew.
  void ReloadText();
  void ResetTextMap() { m_texts.clear(); }

  // Forgets the maps, the language and the query interface (at shutdown).
  void Release();

  // Most entries a resource map or language file may hold.
  static constexpr std::size_t kMaxEntries = 20000;

private:
  std::map<std::wstring, std::wstring> m_resources;
  std::map<std::wstring, std::wstring> m_texts;
  CDuiString m_language;
  CDuiString m_queried;
  IQueryControlText* m_query = nullptr;
};
