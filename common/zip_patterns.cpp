// Pattern lists of the zip and unzip specifications, and name matching.
#include "common/zip_patterns.h"

#include <array>

namespace {

constexpr std::size_t kMinSpecification = 2;
constexpr std::size_t kMaxSpecification = 2047;
constexpr std::size_t kMinZipPattern = 2;
constexpr std::size_t kMinUnzipPattern = 3;
constexpr std::string_view kExclusionMark = "-X";

// Upper case of a code page 1252 byte.
constexpr std::array<unsigned char, 256> MakeFold() {
  // Starts from the identity, then maps lower-case ASCII and the bytes 0xE0 to 0xFE, except 0xF7,
  // 32 places down.
  std::array<unsigned char, 256> fold{};
  for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) fold[c] = static_cast<unsigned char>(c - 0x20);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) fold[c] = static_cast<unsigned char>(c - 0x20);
  fold[0x9A] = 0x8A;  // s caron
  fold[0x9C] = 0x8C;  // oe
  fold[0x9E] = 0x8E;  // z caron
  fold[0xFF] = 0x9F;  // y diaeresis
  return fold;
}
constexpr auto kFold = MakeFold();

// "a" and "A" compare equal, as do a code page 1252 lower-case letter and its upper case.
bool SameLetter(char a, char b) {
  return kFold[static_cast<unsigned char>(a)] == kFold[static_cast<unsigned char>(b)];
}

// Greedy match with one backtrack point for the last "*": linear in practice.
bool Wildcard(std::string_view pattern, std::string_view name) {
  // On a mismatch after a "*", the pattern restarts after the star and the star takes one more
  // name character. "A*C" against "abxc" tries "C" at b and at x, then matches c.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars were already skipped and match the empty rest, so "AB*" matches "ab".
  return p == pattern.size();
}

// Splits at ";" into views; false when there are more than max_parts parts.
bool SplitPatterns(std::string_view text, std::vector<std::string_view>& parts, std::size_t max_parts) {
  // The count is checked before each push, so exactly max_parts parts pass and one more fails. ""
  // yields a single empty part and ";;" yields empty parts, which the length checks refuse.
  for (;;) {
    auto cut = text.find(';');
    if (parts.size() == max_parts) return false;
    parts.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return true;
    text.remove_prefix(cut + 1);
  }
}

bool SpecificationLengthOk(std::string_view specification) {
  return specification.size() >= kMinSpecification && specification.size() <= kMaxSpecification;
}

std::string DirectoryPart(std::string_view pattern, std::size_t slash) {
  return slash == 0 ? std::string("/") : std::string(pattern.substr(0, slash));
}

}  // namespace

int ParseZipSpecification(std::string_view specification, bool take_root, ZipSelection& selection) {
  // The selection is reset first, so a refused specification leaves it empty.
  selection = {};
  std::vector<std::string_view> parts;
  if (!SpecificationLengthOk(specification) || !SplitPatterns(specification, parts, kZipMaxInclusions))
    return kZipBadArguments;
  for (std::string_view part : parts)
    if (part.size() < kMinZipPattern) return kZipBadArguments;
  if (take_root) {
    auto slash = parts[0].rfind('/');
    if (slash != std::string_view::npos) {
      selection.root = DirectoryPart(parts[0], slash);
      parts[0].remove_prefix(slash + 1);
    }
  }
  selection.patterns.assign(parts.begin(), parts.end());
  return 0;
}

int ParseUnzipSpecification(std::string_view specification, bool directory_given, UnzipSelection& selection) {
  selection = {};
  std::vector<std::string_view> parts;
  if (!SpecificationLengthOk(specification) ||
      !SplitPatterns(specification, parts, kZipMaxInclusions + kZipMaxExclusions))
    return kZipBadArguments;
  // The split allows 30 parts; the per-list limits of 20 and 10 are checked as each pattern is
  // added.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view pattern = parts[i];
    bool exclusion = pattern.starts_with(kExclusionMark);
    if (exclusion) pattern.remove_prefix(kExclusionMark.size());
    // The minimum is checked after "-X" is removed, so "-X*.t" passes and "-Xab" does not.
    if (pattern.size() < kMinUnzipPattern) return kZipBadArguments;
    auto slash = pattern.rfind('/');
    if (slash != std::string_view::npos) {
      if (i > 0 || directory_given) return kZipBadArguments;
      selection.directory = DirectoryPart(pattern, slash);
      pattern.remove_prefix(slash + 1);
    }
    auto& list = exclusion ? selection.exclusions : selection.inclusions;
    if (list.size() == (exclusion ? kZipMaxExclusions : kZipMaxInclusions)) return kZipBadArguments;
    list.emplace_back(pattern);
  }
  return 0;
}

bool MatchZipName(std::string_view pattern, std::string_view name) {
  // "*.*" against "README" fails the plain match for lack of a dot, then "*" alone matches it. A
  // name with a dot gets only the plain match.
  if (Wildcard(pattern, name)) return true;
  return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
         Wildcard(pattern.substr(0, pattern.size() - 2), name);
}

bool UnzipSelects(const UnzipSelection& selection, std::string_view name) {
  // With no inclusion pattern every name starts included; any matching exclusion then overrides an
  // inclusion.
  bool included = selection.inclusions.empty();
  for (const auto& pattern : selection.inclusions)
    if (!included && MatchZipName(pattern, name)) included = true;
  if (!included) return false;
  for (const auto& pattern : selection.exclusions)
    if (MatchZipName(pattern, name)) return false;
  return true;
}
