/*
 * Reads a device's macro list and packs it into one byte image. ReadMacroList follows the list
 * file to each macro file, whose text goes through the quick scan first and through the JSON
 * parser and MacroFileEvents only when the scan declines it. PackMacroImage takes the resulting
 * vectors, works out the full size before it writes a byte, and then fills the offset table and
 * the blocks in one pass.
 */
#include "device/MacroImage.h"

#include "device/CJsonFile.h"
#include "device/JsonAccess.h"
#include "device/MacroFileScan.h"
#include "device/TextConversions.h"

namespace {

// Keeps the low 16 bits only, so the caller must have checked the range. PackMacroImage does so
// through its limit on the total, which also bounds each offset and count.
void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Must agree with the layout PackMacroImage writes. One macro of three events takes 16 + 2 + 4 +
// 12 = 34 bytes.
std::size_t ImageLength(const std::vector<std::vector<MacroEvent>>& macros) {
  std::size_t total = kMacroImageHeaderSize;
  for (const auto& events : macros) total += 2 + kMacroBlockHeadSize + kMacroEventSize * events.size();
  return total;
}

// One macro file, read once. Most files are plain text the scan reads directly; anything it
// declines is parsed in full, with the same debugger lines as any other document.
std::vector<MacroEvent> ReadMacroFile(const CJsonFile& json, const std::wstring& path) {
  const std::string text = json.readjsonFile(path);
  std::vector<MacroEvent> events;
  if (!text.empty() && ScanMacroFileEvents(text, events)) return events;
  return MacroFileEvents(json.ParseJsonValue(path, text, JsonComments::Drop));
}

}  // namespace

MacroImage PackMacroImage(const std::vector<std::vector<MacroEvent>>& macros, std::size_t capacity) {
  MacroImage image;
  if (macros.empty()) return image;
  const std::size_t total = ImageLength(macros);
  if (total > capacity) {
    image.status = MacroImage::Status::TooLarge;
    // At least 1 even for a tiny excess: 2 bytes over give 2 / 4 + 1 = 1, and 8 bytes over give 3.
    image.overflow = static_cast<int>((total - capacity) / 4 + 1);
    return image;
  }
  // The header's length and offsets are 16-bit; a capacity past that is no macro memory.
  if (total > 0xFFFF) {
    image.status = MacroImage::Status::TooLarge;
    image.overflow = static_cast<int>((total - 0xFFFF) / 4 + 1);
    return image;
  }
  // The zero fill also supplies the header bytes from 6 on and the last two bytes of each block
  // head, which are not written below.
  image.bytes.assign(total, 0);
  PutWord(image.bytes, 0, kMacroImageMagic);
  PutWord(image.bytes, 2, total);
  PutWord(image.bytes, 4, macros.size());
  // Blocks start right behind the offset table, and offsets count from the start of the image:
  // with two macros the first block lies at 16 + 4 = 20.
  std::size_t position = kMacroImageHeaderSize + 2 * macros.size();
  for (std::size_t i = 0; i < macros.size(); ++i) {
    PutWord(image.bytes, kMacroImageHeaderSize + 2 * i, position);
    PutWord(image.bytes, position, macros[i].size());
    std::size_t at = position + kMacroBlockHeadSize;
    for (const MacroEvent& e : macros[i]) {
      image.bytes[at] = e.delay[0];
      image.bytes[at + 1] = e.delay[1];
      image.bytes[at + 2] = e.typeDown;
      image.bytes[at + 3] = e.button;
      at += kMacroEventSize;
    }
    position = at;
  }
  image.status = MacroImage::Status::Built;
  return image;
}

std::vector<MacroEvent> MacroFileEvents(const Json::Value& macroFile) {
  std::vector<MacroEvent> events;
  const Json::Value& list = corvane::device::MemberOf(macroFile, "Events");
  if (!list.isArray()) return events;
  events.reserve(list.size());
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    MacroEvent e{};
    (void)ParseMacroEvent(list[i], e);  // a malformed event is still an event, all zero
    events.push_back(e);
  }
  return events;
}

std::vector<std::vector<MacroEvent>> ReadMacroList(const std::wstring& folder, bool* listFound) {
  std::vector<std::vector<MacroEvent>> macros;
  const CJsonFile json;
  // Both are only read here: their comments are not kept.
  const Json::Value list = json.ReadJsonValue(folder + kMacroListFileName, JsonComments::Drop);
  // Set before "MacroInfo" is looked at, so a list that parses but lacks that array still counts
  // as found.
  if (listFound) *listFound = !list.isNull();
  const Json::Value& info = corvane::device::MemberOf(list, "MacroInfo");
  if (!info.isArray()) return macros;
  macros.reserve(info.size());
  for (Json::ArrayIndex i = 0; i < info.size(); ++i) {
    const Json::Value& guid = corvane::device::MemberOf(info[i], "Guid");
    const std::wstring stem = guid.isString() ? Utf8ToCString(guid.asCString()) : std::wstring();
    if (!IsPlainFileStem(stem)) {
      // The empty entry holds the place, so later macros keep the index they have in the list.
      macros.emplace_back();
      continue;
    }
    macros.push_back(ReadMacroFile(json, folder + stem + L".mac"));
  }
  return macros;
}
