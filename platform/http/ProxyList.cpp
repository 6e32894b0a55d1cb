/*
 * Decides whether a request goes through a proxy and, if so, which one. Wide lists become UTF-8,
 * are split at separators and are parsed entry by entry; the bypass list is checked first, so a
 * bypassed host never reaches entry selection. Validation and selection share one parser, but
 * validation refuses a list with a bad entry while selection merely skips it.
 */
#include "platform/http/ProxyList.h"

#include "platform/os/TextConvert.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

namespace corvane::http {
namespace {

struct ProxyEntry {
  std::string scheme;  // "" applies to every scheme
  std::string host;
  unsigned port = 80;
};

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast matters for bytes above 127, because std::tolower is undefined for negative values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Runs of separators yield no empty items: "a;;b" gives "a" and "b", and a list of separators
// alone gives nothing.
std::vector<std::string> SplitList(std::string_view list, std::string_view separators) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = list.find_first_of(separators, start);
    const std::string_view item = list.substr(start, end == std::string_view::npos ? list.size() - start : end - start);
    if (!item.empty()) items.emplace_back(item);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

std::optional<ProxyEntry> ParseEntry(std::string_view text) {
  ProxyEntry entry;
  const std::size_t equals = text.find('=');
  if (equals != std::string_view::npos) {
    entry.scheme = Lower(text.substr(0, equals));
    text.remove_prefix(equals + 1);
  }
  if (text.substr(0, 7) == "http://") text.remove_prefix(7);
  else if (text.find("://") != std::string_view::npos) return std::nullopt;  // only plain HTTP proxies
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  const std::size_t colon = text.rfind(':');
  // Without a colon, the npos length takes the whole text as host and the port stays 80.
  std::string_view host = text.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view portText = text.substr(colon + 1);
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), entry.port);
    // The number must fill the whole text after the colon, so "host:" and "host:80x" are both
    // refused.
    if (ec != std::errc() || end != portText.data() + portText.size() || entry.port == 0 || entry.port > 65535)
      return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  for (char c : host)
    if (!IsHostChar(c)) return std::nullopt;
  entry.host = std::string(host);
  return entry;
}

// Matches without recursion by remembering the last '*' and where its match began. On a mismatch
// that star swallows one more character and matching resumes behind it: "*.lan" against "a.b.lan"
// fails at "b", then succeeds from the second dot.
bool GlobMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool IsValidProxyList(std::wstring_view list) {
  const std::vector<std::string> entries = SplitList(os::WideToUtf8(list), "; \t");
  if (entries.empty()) return false;
  for (const std::string& entry : entries)
    if (!ParseEntry(entry)) return false;
  return true;
}

bool BypassesProxy(std::wstring_view bypassList, std::string_view host) {
  const std::string lowerHost = Lower(host);
  for (const std::string& item : SplitList(os::WideToUtf8(bypassList), "; \t,")) {
    const std::string pattern = Lower(item);
    if (pattern == "<local>") {
      // A name without a dot counts as local: "nas" bypasses the proxy, while "nas.lan" goes on to
      // the next pattern.
      if (lowerHost.find('.') == std::string::npos) return true;
      continue;
    }
    if (GlobMatch(pattern, lowerHost)) return true;
  }
  return false;
}

std::string ProxyUrlFor(const ProxySettings& settings, bool secure, std::string_view host) {
  if (settings.accessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::string();
  if (BypassesProxy(settings.bypass, host)) return std::string();
  const std::string wanted = secure ? "https" : "http";
  std::optional<ProxyEntry> chosen;
  for (const std::string& text : SplitList(os::WideToUtf8(settings.proxy), "; \t")) {
    std::optional<ProxyEntry> entry = ParseEntry(text);
    if (!entry) continue;
    // An entry naming the scheme wins wherever it stands, while the first entry without one is
    // only a fallback. With "p1:80;https=p2:8080", https requests use p2 and http requests use p1.
    if (entry->scheme == wanted) {
      chosen = entry;
      break;
    }
    if (entry->scheme.empty() && !chosen) chosen = entry;
  }
  if (!chosen) return std::string();
  return "http://" + chosen->host + ":" + std::to_string(chosen->port);
}

}  // namespace corvane::http
