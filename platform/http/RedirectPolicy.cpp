/*
 * Resolves a Location with libcurl's URL parser and judges the result, not the raw header text, so
 * relative targets are covered too: from /x/y, "z" leads to /x/z. A failed allocation or parse
 * gives nullopt.
 */
#include "platform/http/RedirectPolicy.h"

#include <curl/curl.h>

#include <string_view>

namespace corvane::http {

std::optional<std::string> AllowedRedirect(const std::string& currentUrl, const std::string& location) {
  CURLU* url = curl_url();
  if (url == nullptr) return std::nullopt;
  char* scheme = nullptr;
  char* target = nullptr;
  std::optional<std::string> result;
  // Setting the Location over the current URL resolves a relative one against it.
  if (curl_url_set(url, CURLUPART_URL, currentUrl.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_URL, &target, 0) == CURLUE_OK) {
    const std::string_view newScheme(scheme);
    const bool fromTls = currentUrl.rfind("https:", 0) == 0;
    if (newScheme == "https" || (newScheme == "http" && !fromTls)) result = std::string(target);
  }
  // Both texts may still be null after a failed step, which curl_free accepts; the result already
  // holds its own copy.
  curl_free(scheme);
  curl_free(target);
  curl_url_cleanup(url);
  return result;
}

}  // namespace corvane::http
