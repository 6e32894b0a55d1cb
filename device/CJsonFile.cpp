#include "device/CJsonFile.h"

#include "device/DebugOutput.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Clock.h"
#include "platform/os/TextConvert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <sys/stat.h>

using corvane::Error;
using corvane::ErrorCode;
using corvane::MakeError;
using corvane::Result;
using corvane::Status;

namespace {

namespace fs = std::filesystem;

constexpr DWORD kErrorFileTooLarge = 223;

fs::path PathOf(const std::wstring& path) { return fs::path(corvane::os::WideToUtf8(path)); }

DWORD LastErrorOf(const Error& error) {
  switch (error.code) {
    case ErrorCode::NotFound:
      return ERROR_FILE_NOT_FOUND;
    case ErrorCode::AccessDenied:
      return ERROR_ACCESS_DENIED;
    case ErrorCode::LimitExceeded:
      return kErrorFileTooLarge;
    case ErrorCode::InvalidArgument:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

void WriteErrorLine(const wchar_t* format, DWORD code) {
  wchar_t line[96];
  std::swprintf(line, sizeof(line) / sizeof(line[0]), format, static_cast<int>(code));
  DebugOutput(line);
}

// Reads the whole file, at most kMaxFileBytes. lastError receives the code the debugger line shows.
Result<std::string> ReadBytes(const std::wstring& path, DWORD& lastError) {
  if (path.empty()) {
    lastError = ERROR_PATH_NOT_FOUND;
    return MakeError(ErrorCode::NotFound, "no path");
  }
  Result<std::string> bytes = corvane::os::AtomicFile::Read(corvane::os::WideToUtf8(path), CJsonFile::kMaxFileBytes);
  lastError = bytes.IsOk() ? ERROR_SUCCESS : LastErrorOf(bytes.GetError());
  return bytes;
}

// The characters the nesting scan stops at; every other byte is skipped with one look-up.
constexpr std::array<bool, 256> kNestingMarks = [] {
  std::array<bool, 256> marks{};
  for (unsigned char c : {'"', '/', '[', ']', '{', '}'}) marks[c] = true;
  return marks;
}();

// Deepest nesting of arrays and objects, outside strings and comments.
int NestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!kNestingMarks[static_cast<unsigned char>(c)]) continue;
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

// Milliseconds since 1970 in local time, as the calendar shows it.
using LocalMs = std::int64_t;

// Milliseconds within which a clock reading at or before the last name handed out counts as the
// same moment; a clock set back further starts again from its own reading.
constexpr LocalMs kSameMomentMs = 1000;

// The next millisecond for a new name: now, or one past the last name when that is just ahead.
LocalMs ClaimMillisecond(LocalMs now) {
  static std::atomic<LocalMs> s_lastIssued{INT64_MIN};
  LocalMs last = s_lastIssued.load(std::memory_order_relaxed);
  LocalMs claim = 0;
  do {
    claim = (last != INT64_MIN && now <= last && last - now < kSameMomentMs) ? last + 1 : now;
  } while (!s_lastIssued.compare_exchange_weak(last, claim, std::memory_order_relaxed));
  return claim;
}

bool NameIsTaken(const std::wstring& folder, const std::string& name, const std::wstring& extension) {
  const fs::path p = PathOf(folder + corvane::os::Utf8ToWide(name) + extension);
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

std::string CJsonFile::FormatTimeStamp(const SYSTEMTIME& t) {
  char text[200];
  std::snprintf(text, sizeof(text), "%d_%02d_%02d_%02d_%02d_%02d_%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

std::string CJsonFile::MakeTimeStampName() const {
  const LocalMs now = corvane::os::ToEpochMs(corvane::os::CurrentClock().LocalTime());
  return FormatTimeStamp(corvane::os::FromEpochMs(ClaimMillisecond(now)));
}

Result<std::string> CJsonFile::MakeTimeStampName(const std::wstring& folder, const std::wstring& extension) const {
  LocalMs candidate = ClaimMillisecond(corvane::os::ToEpochMs(corvane::os::CurrentClock().LocalTime()));
  for (int step = 0; step <= kMaxTimeStampSteps; ++step) {
    std::string name = FormatTimeStamp(corvane::os::FromEpochMs(candidate));
    if (!NameIsTaken(folder, name, extension)) return name;
    candidate = ClaimMillisecond(candidate + 1);
  }
  return MakeError(ErrorCode::LimitExceeded, "no free time-stamp name in " + corvane::os::WideToUtf8(folder));
}

Result<std::string> CJsonFile::ReadFileText(const std::wstring& path) const {
  DWORD lastError = ERROR_SUCCESS;
  Result<std::string> bytes = ReadBytes(path, lastError);
  WriteErrorLine(L"readjsonFile 错误吗：：%d\n", lastError);
  return bytes;
}

std::string CJsonFile::readjsonFile(std::wstring path) const {
  Result<std::string> bytes = ReadFileText(path);
  if (!bytes.IsOk()) return {};
  std::string text = std::move(bytes).Value();
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

namespace {

// The parser's own error formatting walks the document up to positions it never checks, and a
// broken document made it read far past the text; the positions are clamped to the text here.
std::string DescribeParseErrors(const Json::Reader& reader, std::string_view text) {
  std::string described;
  for (const Json::Reader::StructuredError& error : reader.getStructuredErrors()) {
    const std::size_t at =
        error.offset_start < 0 ? 0 : std::min(static_cast<std::size_t>(error.offset_start), text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < at; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    described += "* Line " + std::to_string(line) + ", Column " + std::to_string(column) + "\n  " + error.message + "\n";
  }
  return described;
}

}  // namespace

Result<Json::Value> CJsonFile::ParseJsonText(std::string_view text, JsonComments comments) {
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return MakeError(ErrorCode::BadData, "empty document");
  if (NestingDepth(text) > kMaxNestingDepth) return MakeError(ErrorCode::LimitExceeded, "document nested too deeply");
  try {
    Json::Reader reader;
    Json::Value root;
    if (!reader.parse(text.data(), text.data() + text.size(), root, comments == JsonComments::Keep))
      return MakeError(ErrorCode::BadData, DescribeParseErrors(reader, text));
    return root;
  } catch (const std::exception& e) {
    return MakeError(ErrorCode::BadData, std::string("parser refused the document: ") + e.what());
  }
}

namespace {

// The file's fault, said with its name: the parser's message alone does not tell which file.
void LogParseError(const std::wstring& path, const Error& error) {
  DebugOutput(L"JSON file \"" + path + L"\" is not usable: " + corvane::os::Utf8ToWide(error.context));
}

}  // namespace

Result<Json::Value> CJsonFile::ReadJsonDocument(const std::wstring& path) const {
  Result<std::string> text = ReadFileText(path);
  if (!text.IsOk()) return text.GetError();
  Result<Json::Value> parsed = ParseJsonText(text.Value());
  if (!parsed.IsOk()) LogParseError(path, parsed.GetError());
  return parsed;
}

Json::Value CJsonFile::ReadJsonValue(const std::wstring& path, JsonComments comments) const {
  return ParseJsonValue(path, readjsonFile(path), comments);
}

Json::Value CJsonFile::ParseJsonValue(const std::wstring& path, std::string_view text, JsonComments comments) const {
  if (text.empty()) {
    DebugOutput(path);
    return Json::Value();
  }
  Result<Json::Value> parsed = ParseJsonText(text, comments);
  if (!parsed.IsOk()) {
    LogParseError(path, parsed.GetError());
    return Json::Value();
  }
  return std::move(parsed).Value();
}

namespace {

// The styled writer takes a line that ends in a blank for one already indented: a kept comment
// ending in blanks would run the next line into the comment, and the file would not read back.
void TrimCommentEnds(Json::Value& value) {
  for (Json::CommentPlacement placement : {Json::commentBefore, Json::commentAfterOnSameLine, Json::commentAfter}) {
    if (!value.hasComment(placement)) continue;
    std::string comment = value.getComment(placement);
    const std::size_t last = comment.find_last_not_of(" \t");
    if (last == std::string::npos || last + 1 == comment.size()) continue;
    comment.erase(last + 1);
    value.setComment(std::move(comment), placement);
  }
  if (value.isArray() || value.isObject()) {
    for (Json::Value& child : value) TrimCommentEnds(child);
  }
}

}  // namespace

Result<std::string> CJsonFile::StyledText(const Json::Value& value) {
  try {
    Json::StyledWriter writer;
    Json::Value trimmed = value;
    TrimCommentEnds(trimmed);
    return writer.write(trimmed) + "\n";
  } catch (const std::exception& e) {
    return MakeError(ErrorCode::Internal, std::string("cannot format the document: ") + e.what());
  }
}

namespace {

Status WriteDocument(const std::wstring& path, const Json::Value& value) {
  if (path.empty()) return MakeError(ErrorCode::InvalidArgument, "no path");
  Result<std::string> text = CJsonFile::StyledText(value);
  if (!text.IsOk()) return text.GetError();
  return corvane::os::AtomicFile::Write(corvane::os::WideToUtf8(path), text.Value());
}

}  // namespace

Status CJsonFile::WriteJsonDocument(const std::wstring& path, const Json::Value& value) const {
  Status written = WriteDocument(path, value);
  WriteErrorLine(L"wirtejsonFile 错误吗：：%d\n", written.IsOk() ? ERROR_SUCCESS : LastErrorOf(written.GetError()));
  if (!written.IsOk()) DebugOutput(corvane::os::Utf8ToWide(written.GetError().context));
  return written;
}

int CJsonFile::wirtejsonFile(std::wstring path, Json::Value value) const {
  return WriteJsonDocument(path, value).IsOk() ? 0 : 1;
}
