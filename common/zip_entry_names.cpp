// Normalising entry names for storing and for extracting.
#include "common/zip_entry_names.h"

namespace {

std::string Normalize(std::string_view path, std::string_view separators) {
  std::string out;
  while (!path.empty()) {
    auto cut = path.find_first_of(separators);
    std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      auto slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  return out;
}

}  // namespace

std::string StoredEntryName(std::string_view path) { return Normalize(path, "/"); }

std::string SafeEntryPath(std::string_view name, bool keep_directories) {
  if (!keep_directories) {
    if (name.empty() || name.back() == '/' || name.back() == '\\') return {};
    auto cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  }
  std::string path = Normalize(name, "/\\");
  // A control character in a file name would reach the listings and the
  // terminal that shows them; the file is written under a plain name instead.
  for (char& c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return path;
}
