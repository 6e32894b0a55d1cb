/*
 * Reads a short file into a string with a size bound, strips the end of its text and turns text
 * into a range-checked number.
 */
#include "platform/os/SysfsAttribute.h"

#include <charconv>
#include <fstream>

namespace corvane::os {

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(limit + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  // A file shorter than the buffer puts the stream in a failed state, so the byte count, not the
  // state, gives the length.
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

std::string TrimValueEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<unsigned> ParseUnsigned(std::string_view text, int base, unsigned max) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value, base);
  // "12x" parses as 12 but stops before the end, so it is refused.
  if (error != std::errc{} || ptr != end || value > max) return std::nullopt;
  return value;
}

}  // namespace corvane::os
