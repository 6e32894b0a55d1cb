/*
 * Installs a font file from the program's folder for this process, working from a copy in memory.
 * Load reads the file in chunks, passes the bytes to the system and keeps the returned handle, and
 * the font stays until Remove is called or the process ends.
 */
#include "shell/CPrivateFont.h"

#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/render/PrivateFonts.h"

#include <vector>

namespace {

// Reads the whole file; false on any open or read failure or a file too large to be a font.
bool ReadWholeFile(const std::wstring& path, std::vector<unsigned char>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  unsigned char chunk[16384];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    // Checked before the insert, so the buffer never grows past the limit.
    if (bytes.size() + read > corvane::render::PrivateFonts::kMaxFontBytes) {
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + read);
  }
  CloseHandle(file);
  return ok && !bytes.empty();
}

}  // namespace

CPrivateFont::CPrivateFont() : m_path(corvane::os::Utf8ToWide(corvane::os::ProgramPath::Folder())) {}

bool CPrivateFont::Load(const std::wstring& relativeName) {
  // While a font is installed, a further call succeeds without looking at relativeName; Remove has
  // to come first to change fonts.
  if (m_font != nullptr) return true;
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(m_path + relativeName, bytes)) return false;
  DWORD installed = 0;
  // The system makes its own copy of the bytes, so the local buffer may go when Load returns.
  m_font = AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &installed);
  return m_font != nullptr;
}

void CPrivateFont::Remove() {
  if (m_font == nullptr) return;
  RemoveFontMemResourceEx(m_font);
  m_font = nullptr;
}
