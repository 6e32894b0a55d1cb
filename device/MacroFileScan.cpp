#include "device/MacroFileScan.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The bytes that end a plain run of string text: its closing quote, an escape, a control byte.
constexpr std::array<bool, 256> kStringStops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}();

enum class Kind { String, Integer, True, False, Null, Container };

// A member's value as the event decoder looks at it; a container only says that it is one.
struct Scalar {
  Kind kind = Kind::Null;
  std::string_view text;
  std::int64_t integer = 0;
};

// Decimal text as the C runtime's long conversion reads it, on a terminated copy.
long LongOfText(std::string_view text) {
  char small[32];
  if (text.size() < sizeof small) {
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    return std::strtol(small, nullptr, 10);
  }
  const std::string copy(text);
  return std::strtol(copy.c_str(), nullptr, 10);
}

// "Delay": a number or a boolean goes through its decimal text too, and "true" and "false" read
// as 0; a scanned integer fits a long, so its text reads back as itself.
long DelayOf(const Scalar& v) {
  switch (v.kind) {
    case Kind::String:
      return LongOfText(v.text);
    case Kind::Integer:
      return static_cast<long>(v.integer);
    default:
      return 0;
  }
}

// "Type" and "Button": integers as they are, booleans as 1 and 0, anything else 0.
std::int64_t IntegerOf(const Scalar& v) {
  switch (v.kind) {
    case Kind::Integer:
      return v.integer;
    case Kind::True:
      return 1;
    default:
      return 0;
  }
}

class MacroFileScanner {
public:
  explicit MacroFileScanner(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

  bool Document(std::vector<MacroEvent>& out) {
    SkipBlanks();
    if (m_at == m_end) return false;  // an empty document is the parser's to report
    // A root that is no object holds no events, but must still be read to the end.
    const auto member = [&](std::string_view key) { return key == "Events" ? EventsMember(out) : SkipValue(); };
    if (!(Peek('{') ? Object(member) : SkipValue())) return false;
    SkipBlanks();
    return m_at == m_end;
  }

private:
  bool Peek(char c) const { return m_at != m_end && *m_at == c; }

  bool Take(char c) {
    if (!Peek(c)) return false;
    ++m_at;
    return true;
  }

  void SkipBlanks() {
    while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) ++m_at;
  }

  bool String(std::string_view& text) {
    if (!Take('"')) return false;
    const char* begin = m_at;
    while (m_at != m_end && !kStringStops[static_cast<unsigned char>(*m_at)]) ++m_at;
    if (!Peek('"')) return false;
    text = std::string_view(begin, static_cast<std::size_t>(m_at - begin));
    ++m_at;
    return true;
  }

  // -?(0|[1-9][0-9]{0,8}); what follows is checked by the caller, so "1.5" or "0012" fail there.
  bool Integer(std::int64_t& value) {
    const bool negative = Take('-');
    const char* digits = m_at;
    while (m_at != m_end && *m_at >= '0' && *m_at <= '9') ++m_at;
    const auto count = m_at - digits;
    if (count == 0 || count > 9 || (count > 1 && *digits == '0')) return false;
    std::int64_t v = 0;
    for (const char* d = digits; d != m_at; ++d) v = v * 10 + (*d - '0');
    value = negative ? -v : v;
    return true;
  }

  bool Word(std::string_view word) {
    if (static_cast<std::size_t>(m_end - m_at) < word.size() || std::memcmp(m_at, word.data(), word.size()) != 0)
      return false;
    m_at += word.size();
    return true;
  }

  bool Value(Scalar& v) {
    if (m_at == m_end) return false;
    switch (*m_at) {
      case '"':
        v.kind = Kind::String;
        return String(v.text);
      case '{':
        v.kind = Kind::Container;
        return Object([this](std::string_view) { return SkipValue(); });
      case '[':
        v.kind = Kind::Container;
        return Array([this] { return SkipValue(); });
      case 't':
        v.kind = Kind::True;
        return Word("true");
      case 'f':
        v.kind = Kind::False;
        return Word("false");
      case 'n':
        v.kind = Kind::Null;
        return Word("null");
      default:
        v.kind = Kind::Integer;
        return Integer(v.integer);
    }
  }

  bool SkipValue() {
    Scalar ignored;
    return Value(ignored);
  }

  // At the opening brace; onMember reads the value after each key's colon.
  template <typename OnMember>
  bool Object(OnMember onMember) {
    if (++m_depth > kMacroScanMaxDepth) return false;
    ++m_at;
    SkipBlanks();
    if (!Take('}')) {
      do {
        SkipBlanks();
        std::string_view key;
        if (!String(key)) return false;
        SkipBlanks();
        if (!Take(':')) return false;
        SkipBlanks();
        if (!onMember(key)) return false;
        SkipBlanks();
      } while (Take(','));
      if (!Take('}')) return false;
    }
    --m_depth;
    return true;
  }

  // At the opening bracket; onEntry reads each entry.
  template <typename OnEntry>
  bool Array(OnEntry onEntry) {
    if (++m_depth > kMacroScanMaxDepth) return false;
    ++m_at;
    SkipBlanks();
    if (!Take(']')) {
      do {
        SkipBlanks();
        if (!onEntry()) return false;
        SkipBlanks();
      } while (Take(','));
      if (!Take(']')) return false;
    }
    --m_depth;
    return true;
  }

  // A later "Events" replaces an earlier one, also when it is no array and so holds none.
  bool EventsMember(std::vector<MacroEvent>& out) {
    out.clear();
    if (!Peek('[')) return SkipValue();
    return Array([&] {
      MacroEvent e{};
      if (!(Peek('{') ? Event(e) : SkipValue())) return false;
      out.push_back(e);  // an entry that is no object is an all-zero event
      return true;
    });
  }

  // The members as the event decoder reads them; of a repeated key the last one counts.
  bool Event(MacroEvent& e) {
    bool down = false;
    long delay = 0;
    std::int64_t type = 0;
    std::int64_t button = 0;
    const bool read = Object([&](std::string_view key) {
      Scalar v;
      if (!Value(v)) return false;
      if (key == "Action") {
        down = v.kind == Kind::String && v.text == "down";
      } else if (key == "Delay") {
        delay = DelayOf(v);
      } else if (key == "Type") {
        type = IntegerOf(v);
      } else if (key == "Button") {
        button = IntegerOf(v);
      }
      return true;
    });
    if (!read) return false;
    e = PackMacroEvent(down, delay, type, button);
    return true;
  }

  const char* m_at;
  const char* m_end;
  int m_depth = 0;
};

}  // namespace

bool ScanMacroFileEvents(std::string_view text, std::vector<MacroEvent>& out) {
  out.clear();
  MacroFileScanner scanner(text);
  if (scanner.Document(out)) return true;
  out.clear();
  return false;
}
