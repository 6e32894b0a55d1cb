/*
 * Keeps the process's private fonts registered with fontconfig behind Win32-style functions. These
 * check their arguments, call the one Registry and report failures through SetLastError. Font
 * files are registered by path and counted, while font bytes are first written to a temporary file
 * and then known by a numeric handle. A mutex guards the registry's entries, and an atomic
 * generation number rises when the fonts change, so that cached text layouts can notice without
 * taking the lock.
 */
#include "platform/ui/render/PrivateFonts.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::render {
namespace {

// One font file known to fontconfig. The reference count matters only for files added by path; a
// temporary entry stays at 1 and goes when its handle is removed.
struct Entry {
  std::string path;
  int fonts = 0;
  int references = 0;
  bool temporary = false;
};

class Registry {
public:
  static Registry& Instance() {
    static Registry registry;
    return registry;
  }

  std::atomic<std::uint64_t> generation{1};

  int AddFile(const std::string& path) {
    std::lock_guard lock(m_mutex);
    for (auto& [id, entry] : m_entries) {
      // Adding a path again only raises its count and returns the stored number of fonts;
      // fontconfig and the generation are left alone. Paths are compared as text, so two spellings
      // of one file are two entries.
      if (!entry.temporary && entry.path == path) {
        ++entry.references;
        return entry.fonts;
      }
    }
    int fonts = AddToConfig(path);
    if (fonts <= 0) return 0;
    m_entries.emplace(m_nextId++, Entry{path, fonts, 1, false});
    return fonts;
  }

  bool RemoveFile(const std::string& path) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (!it->second.temporary && it->second.path == path) {
        if (--it->second.references == 0) {
          // The entry must be gone before Rebuild, which adds back whatever is still in the map.
          m_entries.erase(it);
          Rebuild();
        }
        return true;
      }
    }
    return false;
  }

  std::uintptr_t AddBytes(const void* data, std::size_t size, int& fonts) {
    std::lock_guard lock(m_mutex);
    fonts = 0;
    std::string path = WriteTemporary(data, size);
    if (path.empty()) return 0;
    fonts = AddToConfig(path);
    if (fonts <= 0) {
      std::remove(path.c_str());
      RemoveFolderIfUnused();
      return 0;
    }
    // The id is used up only on success. After a failure the file has been deleted, so the next
    // attempt can reuse the same number and file name.
    std::uintptr_t id = m_nextId++;
    m_entries.emplace(id, Entry{path, fonts, 1, true});
    return id;
  }

  bool RemoveBytes(std::uintptr_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    // Files added by path draw ids from the same counter, so the temporary check stops a handle
    // from removing one of them.
    if (it == m_entries.end() || !it->second.temporary) return false;
    // The path is copied because erasing the entry destroys it. The file is deleted only after
    // Rebuild has made fontconfig drop it, and the folder last, since rmdir needs it empty.
    std::string path = it->second.path;
    m_entries.erase(it);
    Rebuild();
    std::remove(path.c_str());
    RemoveFolderIfUnused();
    return true;
  }

private:
  static std::size_t CountApplicationFonts() {
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    return set ? static_cast<std::size_t>(set->nfont) : 0;
  }

  // Tells how many fonts a file holds by counting before and after: 2 application fonts growing to
  // 5 gives 3. The caller holds m_mutex, so no other registry call can change the count in
  // between.
  int AddToConfig(const std::string& path) {
    const std::size_t before = CountApplicationFonts();
    if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()))) return 0;
    const std::size_t after = CountApplicationFonts();
    if (after > before) generation.fetch_add(1);
    return static_cast<int>(after - before);
  }

  // fontconfig cannot drop one application font, so it drops them all and takes the rest back.
  void Rebuild() {
    FcConfigAppFontClear(FcConfigGetCurrent());
    for (auto& [id, entry] : m_entries) {
      FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(entry.path.c_str()));
    }
    generation.fetch_add(1);
  }

  // One temporary entry is enough to keep the folder. Clearing m_folder makes the next
  // WriteTemporary create a new one.
  void RemoveFolderIfUnused() {
    for (auto& [id, entry] : m_entries) {
      if (entry.temporary) return;
    }
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
    m_folder.clear();
  }

  std::string WriteTemporary(const void* data, std::size_t size) {
    if (m_folder.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-fonts-XXXXXX";
      // mkdtemp fills in the X characters in place, so it needs a writable buffer, and pattern
      // then holds the real folder name.
      if (!mkdtemp(pattern.data())) return {};
      m_folder = pattern;
    }
    std::string path = m_folder + "/font-" + std::to_string(m_nextId) + ".bin";
    // The x mode makes fopen fail if the file already exists, so nothing is overwritten.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file) return {};
    const bool ok = std::fwrite(data, 1, size, file) == size;
    // Buffered data may be written only at close, so a full disk can first show up here.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
      std::remove(path.c_str());
      return {};
    }
    return path;
  }

  std::mutex m_mutex;
  std::map<std::uintptr_t, Entry> m_entries;
  // Font handles start high so they never look like a small integer or a null handle.
  std::uintptr_t m_nextId = 0x4000;
  std::string m_folder;
};

std::string PathOf(LPCWSTR fileName) {
  std::string path = os::WideToUtf8(fileName);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Accepts regular files from 1 byte up to kMaxFontBytes. Whether the content is a font is found
// out later, by AddToConfig.
bool IsReadableFontFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
         static_cast<std::size_t>(st.st_size) <= PrivateFonts::kMaxFontBytes;
}

}  // namespace

std::uint64_t PrivateFonts::Generation() { return Registry::Instance().generation.load(); }

std::size_t PrivateFonts::ApplicationFontCount() {
  FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
  // fontconfig has no application set until a font is added, so null counts as zero.
  return set ? static_cast<std::size_t>(set->nfont) : 0;
}

}  // namespace corvane::render

using corvane::render::PrivateFonts;
using corvane::render::Registry;

int AddFontResourceExW(LPCWSTR fileName, DWORD flags, PVOID) {
  // Flag bits other than these two are refused; 0 and 0x30 pass, 0x01 does not.
  if (!fileName || !*fileName || (flags & ~(FR_PRIVATE | FR_NOT_ENUM)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string path = corvane::render::PathOf(fileName);
  if (!corvane::render::IsReadableFontFile(path)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  int fonts = Registry::Instance().AddFile(path);
  if (fonts == 0) {
    OutputDebugStringA(("render: '" + path + "' holds no font\n").c_str());
    SetLastError(ERROR_INVALID_DATA);
  }
  return fonts;
}

BOOL RemoveFontResourceExW(LPCWSTR fileName, DWORD, PVOID) {
  // The name goes through the same PathOf conversion as when it was added, so it matches with
  // either kind of slash.
  if (!fileName || !Registry::Instance().RemoveFile(corvane::render::PathOf(fileName))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HANDLE AddFontMemResourceEx(PVOID fontData, DWORD size, PVOID, DWORD* numFonts) {
  // Cleared before the checks, so the caller reads 0 after a failure.
  if (numFonts) *numFonts = 0;
  if (!fontData || size == 0 || size > PrivateFonts::kMaxFontBytes || !numFonts) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fonts = 0;
  std::uintptr_t id = Registry::Instance().AddBytes(fontData, size, fonts);
  // Ids start at 0x4000, which leaves 0 free to mean failure.
  if (id == 0) {
    OutputDebugStringA("render: the font bytes hold no font\n");
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  *numFonts = static_cast<DWORD>(fonts);
  return reinterpret_cast<HANDLE>(id);
}

BOOL RemoveFontMemResourceEx(HANDLE font) {
  if (!Registry::Instance().RemoveBytes(reinterpret_cast<std::uintptr_t>(font))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
