#pragma once
// Which redirects a transfer may follow: to http or https only, and never from https to http.

#include <optional>
#include <string>

namespace corvane::http {

// The absolute URL the Location header leads to from currentUrl, or nullopt when it may not
// be followed.
std::optional<std::string> AllowedRedirect(const std::string& currentUrl, const std::string& location);

}  // namespace corvane::http
