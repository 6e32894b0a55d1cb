#pragma once
// Named limits of the HTTP layer. Responses past them are refused, never cut silently.

#include <cstddef>
#include <cstdint>

namespace corvane::http {

inline constexpr long kMaxRedirects = 10;
// What a "no time-out" (0 or -1) becomes: every wait of the layer ends.
inline constexpr int kUnboundedTimeoutCapMs = 120000;
// Whole transfer, however the server drips its bytes.
inline constexpr long kMaxTransferMs = 30 * 60 * 1000;
inline constexpr std::uint64_t kMaxRequestBodyBytes = 1u << 20;
inline constexpr std::size_t kMaxRequestHeaderBytes = 16 * 1024;
// Bytes buffered ahead of the reader before the transfer is paused.
inline constexpr std::size_t kReceiveWindowBytes = 64 * 1024;
inline constexpr std::size_t kMaxUrlChars = 8192;

struct ResponseLimits {
  std::uint64_t maxBodyBytes = 512ull << 20;  // installers and firmware images
  std::uint32_t maxHeaderCount = 100;          // lines per response
  std::uint32_t maxHeaderBytes = 64 * 1024;    // per response
};

// Limits applied to requests sent from now on; tests lower them to reach the edge cheaply.
ResponseLimits CurrentResponseLimits();
void SetResponseLimits(const ResponseLimits& limits);

}  // namespace corvane::http
