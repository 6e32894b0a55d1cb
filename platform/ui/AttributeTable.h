#pragma once
// A control class's skin attributes as a table of (name, typed parser, setter) rows. A class
// applies its own rows and hands any other name to its base; the base of all reports the names
// nobody knows.

#include "platform/ui/AttributeParsers.h"
#include "platform/ui/SkinDiagnostics.h"

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace corvane::ui {

template <class T>
class AttributeTable {
public:
  // False when the value is malformed.
  using Applier = std::function<bool(T&, const std::wstring&)>;

  explicit AttributeTable(const wchar_t* className) : m_className(className) {}

  template <class Setter>
  AttributeTable& Text(const wchar_t* name, Setter set) {
    return Custom(name, [set](T& c, const std::wstring& v) {
      (c.*set)(v.c_str());
      return true;
    });
  }
  template <class Setter>
  AttributeTable& Bool(const wchar_t* name, Setter set) {
    return Parsed(name, set, &ParseBool);
  }
  template <class Setter>
  AttributeTable& Int(const wchar_t* name, Setter set) {
    return Parsed(name, set, &ParseInt);
  }
  template <class Setter>
  AttributeTable& Color(const wchar_t* name, Setter set) {
    return Parsed(name, set, &ParseColor);
  }
  template <class Setter>
  AttributeTable& Rect(const wchar_t* name, Setter set) {
    return Parsed(name, set, &ParseRect);
  }
  template <class Setter>
  AttributeTable& Size(const wchar_t* name, Setter set) {
    return Parsed(name, set, &ParseSize);
  }
  AttributeTable& Custom(const wchar_t* name, Applier apply) {
    m_rows.push_back({name, std::move(apply)});
    return *this;
  }

  // True when the name is one of this table's (a malformed value is reported, not applied).
  bool Apply(T& control, const wchar_t* name, const wchar_t* value) const {
    if (!name) return false;
    for (const auto& row : m_rows) {
      if (std::wcscmp(row.name, name) != 0) continue;
      const std::wstring text = value ? value : L"";
      if (!row.apply(control, text)) {
        SkinDiagnostics::Report(std::wstring(L"bad value for attribute '") + name + L"' of " + m_className +
                                L": '" + text + L"'");
      }
      return true;
    }
    return false;
  }

private:
  template <class Setter, class Parser>
  AttributeTable& Parsed(const wchar_t* name, Setter set, Parser parse) {
    return Custom(name, [set, parse](T& c, const std::wstring& v) {
      auto parsed = parse(v);
      if (!parsed) return false;
      (c.*set)(*parsed);
      return true;
    });
  }

  struct Row {
    const wchar_t* name;
    Applier apply;
  };
  const wchar_t* m_className;
  std::vector<Row> m_rows;
};

}  // namespace corvane::ui
