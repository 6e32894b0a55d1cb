#pragma once
// Reads, parses and writes the program's JSON documents. Stateless: any thread, any number of
// instances. Every rewrite replaces the whole file atomically: the old file stays as it was
// unless the new one was written completely.

#include "platform/os/Result.h"
#include "platform/os/Win32Types.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Whether a parse keeps the comments a document holds. Only a document that is written back
// needs them; a document that is only read is parsed faster without.
enum class JsonComments { Keep, Drop };

class CJsonFile {
public:
  // Documents are settings files of a few kilobytes; anything near these limits is not one.
  static constexpr std::size_t kMaxFileBytes = 8u << 20;
  static constexpr int kMaxNestingDepth = 64;
  // How many milliseconds a new time-stamp name may move forward past names already taken.
  static constexpr int kMaxTimeStampSteps = 1000;

  // The local time of the program's clock as "YYYY_MM_DD_hh_mm_ss_mmm". Two names made in this
  // process within the same second are distinct: the later one takes the next free millisecond.
  std::string MakeTimeStampName() const;
  // As above, and also free in folder: folder + name + extension names no file yet.
  corvane::Result<std::string> MakeTimeStampName(const std::wstring& folder, const std::wstring& extension) const;
  static std::string FormatTimeStamp(const SYSTEMTIME& time);

  // The whole file as text up to its first zero byte, or empty when it cannot be read.
  std::string readjsonFile(std::wstring path) const;
  // 0 when the document was written and checked, 1 on any failure (the old file is then unchanged).
  int wirtejsonFile(std::wstring path, Json::Value value) const;
  // The parsed document, or null when the file is missing, unreadable or not JSON.
  Json::Value ReadJsonValue(const std::wstring& path, JsonComments comments = JsonComments::Keep) const;
  // The same for text already read from path by readjsonFile, with the same debugger lines.
  Json::Value ParseJsonValue(const std::wstring& path, std::string_view text,
                             JsonComments comments = JsonComments::Keep) const;

  // The same operations with the reason for a failure: NotFound for a missing file, AccessDenied or
  // IoError for one that cannot be read, BadData for empty or unparsable text, LimitExceeded for a
  // file or nesting beyond the limits above.
  corvane::Result<std::string> ReadFileText(const std::wstring& path) const;
  corvane::Result<Json::Value> ReadJsonDocument(const std::wstring& path) const;
  corvane::Status WriteJsonDocument(const std::wstring& path, const Json::Value& value) const;

  static corvane::Result<Json::Value> ParseJsonText(std::string_view text,
                                                    JsonComments comments = JsonComments::Keep);
  // The styled text of the document followed by one line feed, as every file is written.
  static corvane::Result<std::string> StyledText(const Json::Value& value);
};
