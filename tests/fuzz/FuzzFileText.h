#pragma once
// What the JSON file reads give for a file of given bytes, so a target can take its input in
// memory behind the same checks as through the file, and the plain byte reads and writes of the
// runs that do go through files.

#include "device/CJsonFile.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace corvane::fuzz {

// What reading a file of these bytes gives: its text, or the refusal of one past the limit.
inline Result<std::string> FuzzFileText(std::string_view bytes) {
  if (bytes.size() > CJsonFile::kMaxFileBytes) return MakeError(ErrorCode::LimitExceeded, "too large");
  return std::string(bytes);
}

inline Result<Json::Value> FuzzFileParsed(const Result<std::string>& text) {
  return text.IsOk() ? CJsonFile::ParseJsonText(text.Value()) : Result<Json::Value>(text.GetError());
}

// The text as readjsonFile hands it on: up to its first zero byte, and empty for a refused file.
inline std::string FuzzFileShownText(const Result<std::string>& text) {
  return text.IsOk() ? text.Value().substr(0, text.Value().find('\0')) : std::string();
}

inline std::string FuzzFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void FuzzWriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace corvane::fuzz
