#include "app/export_names.h"

#include <set>
#include <string_view>

#include "app/cell_text.h"
#include "app/name_case.h"
#include "fileutil/utf8.h"

namespace {

// Enough below the 255 bytes (or UTF-16 units) that both systems allow for a suffix and ".csv".
constexpr std::size_t MaxNameBytes = 200;

bool UnsafeInFileName(unsigned char byte) {
  constexpr std::string_view Refused = "<>:\"/\\|?*";
  return byte < 0x20 || byte == 0x7F || Refused.find(static_cast<char>(byte)) != Refused.npos;
}

// The ASCII upper case of a name, for the device names.
std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Windows takes a name whose part before the first dot (blanks at its end aside) is one of these
// for a device, whatever its extension.
bool IsDeviceName(std::string_view stem) {
  static const std::set<std::string> Devices = [] {
    std::set<std::string> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* port : {"COM", "LPT"}) {
      for (char digit = '0'; digit <= '9'; ++digit) devices.insert(std::string(port) + digit);
      for (const char* superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
        devices.insert(std::string(port) + superscript);
    }
    return devices;
  }();
  return Devices.contains(AsciiUpper(stem));
}

std::string SafeName(const std::string& categoryName) {
  std::string name(Utf8Prefix(CellTextOf(categoryName, CellText::Utf8), MaxNameBytes));
  for (char& c : name)
    if (UnsafeInFileName(static_cast<unsigned char>(c))) c = '_';
  for (auto end = name.rbegin(); end != name.rend() && (*end == '.' || *end == ' '); ++end)
    *end = '_';
  if (name.empty()) name.push_back('_');
  std::size_t stemEnd = name.find('.');
  if (stemEnd == std::string::npos) stemEnd = name.size();
  while (stemEnd > 0 && name[stemEnd - 1] == ' ') --stemEnd;
  if (IsDeviceName(std::string_view(name).substr(0, stemEnd))) name.insert(stemEnd, 1, '_');
  return name;
}

}  // namespace

std::vector<std::string> ExportFileNames(const std::vector<std::string>& categoryNames) {
  std::vector<std::string> files;
  std::set<std::string> taken;  // folded
  for (const std::string& categoryName : categoryNames) {
    const std::string name = SafeName(categoryName);
    std::string file = name + ".csv";
    for (int n = 2; taken.contains(FoldedCase(file)); ++n)
      file = name + "_" + std::to_string(n) + ".csv";
    taken.insert(FoldedCase(file));
    files.push_back(std::move(file));
  }
  return files;
}
