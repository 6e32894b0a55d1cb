/*
 * Maps skin file names to paths under the resource folder and reads such files whole. ReadSkinFile
 * resolves the name first, so a refused name fails before a file is opened.
 */
#include "platform/ui/SkinFiles.h"

#include "platform/os/TextConvert.h"
#include "platform/ui/CPaintManagerUI.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <sstream>

namespace corvane::ui {

Result<std::string> ResolveSkinPath(const std::wstring& name) {
  std::wstring path = name;
  std::replace(path.begin(), path.end(), L'\\', L'/');
  if (path.empty()) return MakeError(ErrorCode::InvalidArgument, "empty skin file name");
  if (path.front() == L'/' || path.find(L':') != std::wstring::npos) {
    return MakeError(ErrorCode::AccessDenied, "skin file outside the skin folder: " + os::WideToUtf8(name));
  }
  // Checks whole segments between slashes: "a/../b" is refused while "a..b/c" passes. A last
  // segment has its end clamped to the size, so start becomes size + 1 and the loop ends.
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(L'/', start), path.size());
    if (path.compare(start, end - start, L"..") == 0) {
      return MakeError(ErrorCode::AccessDenied, "skin file outside the skin folder: " + os::WideToUtf8(name));
    }
    start = end + 1;
  }
  // Joined without a separator, so the resource path must bring its own trailing slash.
  return os::WideToUtf8(CPaintManagerUI::GetResourcePath().Str() + path);
}

Result<std::string> ReadSkinFile(const std::wstring& name) {
  const std::string path = TRY(ResolveSkinPath(name));
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError(ErrorCode::NotFound, "no skin file " + path);
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  // tellg gives -1 on failure; the cast below would turn that into a huge size.
  if (size < 0) return MakeError(ErrorCode::IoError, "cannot read " + path);
  if (static_cast<std::size_t>(size) > kMaxSkinFileBytes) {
    return MakeError(ErrorCode::LimitExceeded, "skin file too large: " + path);
  }
  in.seekg(0, std::ios::beg);
  std::string data(static_cast<std::size_t>(size), '\0');
  if (!in.read(data.data(), size)) return MakeError(ErrorCode::IoError, "cannot read " + path);
  return data;
}

bool IsInlineXml(const wchar_t* text) {
  if (!text) return false;
  while (*text && std::iswspace(static_cast<wint_t>(*text))) ++text;
  return *text == L'<';
}

}  // namespace corvane::ui
