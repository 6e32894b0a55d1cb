#pragma once
// The part of Windows security the control devices need: a descriptor parsed from SDDL
// ("D:P(A;;GA;;;SY)(A;;GRGW;;;IU)"), a caller token made of well-known groups, and the access
// check an open runs.

#include "platform/kernel/NtTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::kernel {

enum class WellKnownSid : std::uint32_t {
  System = 1u << 0,          // SY
  Administrators = 1u << 1,  // BA
  Interactive = 1u << 2,     // IU
  Users = 1u << 3,           // BU
  Authenticated = 1u << 4,   // AU
  Everyone = 1u << 5,        // WD
  Network = 1u << 6,         // NU
};

struct Token {
  std::uint32_t groups = 0;  // WellKnownSid bits
  bool Has(WellKnownSid sid) const { return (groups & static_cast<std::uint32_t>(sid)) != 0; }

  static Token LocalSystem();
  static Token Administrator();
  static Token InteractiveUser();  // a logged-on user without elevation
  static Token NetworkUser();      // a remote caller: none of the interactive groups
};

class SecurityDescriptor {
public:
  // Null when the text is not an SDDL DACL this layer understands.
  static std::optional<SecurityDescriptor> FromSddl(const std::wstring& sddl);
  // Generic rights (GENERIC_READ/WRITE/EXECUTE/ALL) requested by an open against the DACL.
  bool AccessCheck(const Token& token, ACCESS_MASK desired) const;
  // Rights the token gets, as generic bits.
  ACCESS_MASK GrantedTo(const Token& token) const;

private:
  struct Ace {
    std::uint32_t sid;
    ACCESS_MASK rights;  // generic bits, GENERIC_ALL expanded
  };
  std::vector<Ace> m_aces;
};

// The token of the calling program (one process, one token); tests switch it.
Token CallerToken();
void SetCallerToken(const Token& token);

}  // namespace corvane::kernel
