/*
 * Turns a small subset of SDDL into a list of allow entries and decides whether a caller's groups
 * give the rights an open asks for. FromSddl cuts the text into parenthesised entries, ParseAce
 * and its helpers turn each into a group bit and a rights mask, and one bad entry rejects the
 * whole text. AccessCheck then compares the request with what GrantedTo collects for the token.
 * The caller's token is process-wide state and counts as an interactive user until SetCallerToken
 * runs.
 */
#include "platform/kernel/SecurityDescriptor.h"

#include <atomic>
#include <cwchar>

namespace corvane::kernel {
namespace {

constexpr ACCESS_MASK kGenericRead = 0x80000000u;
constexpr ACCESS_MASK kGenericWrite = 0x40000000u;
constexpr ACCESS_MASK kGenericExecute = 0x20000000u;
constexpr ACCESS_MASK kGenericAll = 0x10000000u;
// GA is stored as these three bits and not as its own, so GA and GRGWGX give the same mask.
constexpr ACCESS_MASK kAllGeneric = kGenericRead | kGenericWrite | kGenericExecute;

std::uint32_t Bits(WellKnownSid sid) { return static_cast<std::uint32_t>(sid); }

std::atomic<std::uint32_t> g_callerGroups{0};
std::atomic<bool> g_callerSet{false};

std::optional<std::uint32_t> ParseSid(const std::wstring& text) {
  if (text == L"SY") return Bits(WellKnownSid::System);
  if (text == L"BA") return Bits(WellKnownSid::Administrators);
  if (text == L"IU") return Bits(WellKnownSid::Interactive);
  if (text == L"BU") return Bits(WellKnownSid::Users);
  if (text == L"AU") return Bits(WellKnownSid::Authenticated);
  if (text == L"WD") return Bits(WellKnownSid::Everyone);
  if (text == L"NU") return Bits(WellKnownSid::Network);
  return std::nullopt;
}

// Reads two letters at a time and ORs their bits, so GRGW gives 0xC0000000. An odd trailing letter
// matches nothing and fails; empty text gives zero rights, not a failure.
std::optional<ACCESS_MASK> ParseRights(const std::wstring& text) {
  ACCESS_MASK rights = 0;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const std::wstring pair = text.substr(i, 2);
    if (pair == L"GA") rights |= kAllGeneric;
    else if (pair == L"GR") rights |= kGenericRead;
    else if (pair == L"GW") rights |= kGenericWrite;
    else if (pair == L"GX") rights |= kGenericExecute;
    else return std::nullopt;
  }
  return rights;
}

// One "(A;;rights;;;sid)" entry; only allow entries without flags or object types.
bool ParseAce(const std::wstring& body, std::uint32_t* sid, ACCESS_MASK* rights) {
  std::vector<std::wstring> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = body.find(L';', start);
    fields.push_back(body.substr(start, semi == std::wstring::npos ? std::wstring::npos : semi - start));
    if (semi == std::wstring::npos) break;
    start = semi + 1;
  }
  if (fields.size() != 6 || fields[0] != L"A" || !fields[1].empty() || !fields[3].empty() || !fields[4].empty()) {
    return false;
  }
  auto parsedRights = ParseRights(fields[2]);
  auto parsedSid = ParseSid(fields[5]);
  if (!parsedRights || !parsedSid) return false;
  *sid = *parsedSid;
  *rights = *parsedRights;
  return true;
}

}  // namespace

Token Token::LocalSystem() { return Token{Bits(WellKnownSid::System) | Bits(WellKnownSid::Administrators) | Bits(WellKnownSid::Everyone) | Bits(WellKnownSid::Authenticated)}; }
Token Token::Administrator() {
  return Token{Bits(WellKnownSid::Administrators) | Bits(WellKnownSid::Interactive) | Bits(WellKnownSid::Users) |
               Bits(WellKnownSid::Authenticated) | Bits(WellKnownSid::Everyone)};
}
Token Token::InteractiveUser() {
  return Token{Bits(WellKnownSid::Interactive) | Bits(WellKnownSid::Users) | Bits(WellKnownSid::Authenticated) |
               Bits(WellKnownSid::Everyone)};
}
Token Token::NetworkUser() {
  return Token{Bits(WellKnownSid::Network) | Bits(WellKnownSid::Users) | Bits(WellKnownSid::Authenticated) |
               Bits(WellKnownSid::Everyone)};
}

std::optional<SecurityDescriptor> SecurityDescriptor::FromSddl(const std::wstring& sddl) {
  if (sddl.rfind(L"D:", 0) != 0) return std::nullopt;
  std::size_t at = 2;
  // The P is accepted but not stored. With no entries after it the descriptor is valid and grants
  // nothing.
  if (sddl.compare(at, 1, L"P") == 0) ++at;
  SecurityDescriptor descriptor;
  while (at < sddl.size()) {
    if (sddl[at] != L'(') return std::nullopt;
    const std::size_t close = sddl.find(L')', at);
    if (close == std::wstring::npos) return std::nullopt;
    Ace ace{};
    if (!ParseAce(sddl.substr(at + 1, close - at - 1), &ace.sid, &ace.rights)) return std::nullopt;
    descriptor.m_aces.push_back(ace);
    at = close + 1;
  }
  return descriptor;
}

ACCESS_MASK SecurityDescriptor::GrantedTo(const Token& token) const {
  ACCESS_MASK granted = 0;
  // There are no deny entries, so their order does not matter and the rights of several matching
  // groups add up.
  for (const Ace& ace : m_aces) {
    if ((token.groups & ace.sid) != 0) granted |= ace.rights;
  }
  return granted;
}

bool SecurityDescriptor::AccessCheck(const Token& token, ACCESS_MASK desired) const {
  // Other bits are dropped, so a request made only of specific rights counts as asking for none.
  ACCESS_MASK wanted = desired & (kAllGeneric | kGenericAll);
  // GENERIC_ALL becomes 0xE0000000; against a grant of GRGW, 0xC0000000, the execute bit is left
  // over and the open is refused.
  if ((wanted & kGenericAll) != 0) wanted = (wanted & ~kGenericAll) | kAllGeneric;
  const ACCESS_MASK granted = GrantedTo(token);
  // An open that asks for no rights still needs the caller to be named in the DACL.
  if (wanted == 0) return granted != 0;
  return (wanted & ~granted) == 0;
}

Token CallerToken() {
  if (!g_callerSet.load(std::memory_order_acquire)) return Token::InteractiveUser();
  return Token{g_callerGroups.load(std::memory_order_relaxed)};
}

// The groups go in before the flag's release store, so a reader whose acquire load sees the flag
// also sees the groups.
void SetCallerToken(const Token& token) {
  g_callerGroups.store(token.groups, std::memory_order_relaxed);
  g_callerSet.store(true, std::memory_order_release);
}

}  // namespace corvane::kernel
