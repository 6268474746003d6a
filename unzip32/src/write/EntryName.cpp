#include "write/EntryName.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <string_view>

namespace unzip32 {

namespace {

constexpr size_t kMaxComponentBytes = NAME_MAX;

bool isDriveLetter(std::string_view s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

void stripLeadingSeparators(std::string_view &s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
}

// Removes prefixes that would make the name absolute: "/", "//server/share/",
// "//?/" and "//./" device prefixes and drive letters, in any combination.
std::string_view stripRoot(std::string_view s) {
  for (;;) {
    std::string_view before = s;
    if (s.starts_with("//")) {
      s.remove_prefix(2);
      if (s.starts_with("?/") || s.starts_with("./")) {
        s.remove_prefix(2);
      } else {
        // UNC: server and share are part of the prefix.
        for (int part = 0; part < 2 && !s.empty(); ++part) {
          size_t slash = s.find('/');
          s.remove_prefix(slash == std::string_view::npos ? s.size() : slash);
          stripLeadingSeparators(s);
        }
      }
    }
    stripLeadingSeparators(s);
    if (isDriveLetter(s)) s.remove_prefix(2);
    if (s == before) return s;
  }
}

bool isWindowsReserved(const std::string &component) {
  static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  std::string stem = component.substr(0, component.find('.'));
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

std::string mapForWindows(std::string component) {
  for (char &c : component) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos)
      c = '_';
  }
  if (!component.empty() && (component.back() == '.' || component.back() == ' '))
    component.back() = '_';
  if (isWindowsReserved(component)) component = "_" + component;
  return component;
}

// Calls `visit` with each part of `s` between slashes, skipping empty parts
// and ".", until it returns false; returns whether every part was visited.
template <typename Visit>
bool forEachPart(std::string_view s, Visit visit) {
  while (!s.empty()) {
    size_t slash = s.find('/');
    std::string_view part = s.substr(0, slash);
    if (!part.empty() && part != "." && !visit(part)) return false;
    if (slash == std::string_view::npos) break;
    s.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace

SafeName sanitizeEntryName(const std::string &name, NameRules rules) {
  SafeName result;
  if (name.find('\0') != std::string::npos) {
    result.refusal = "the name holds a NUL character";
    return result;
  }
  // Most names have no backslash to turn into a separator, and need no copy.
  std::string unified;
  std::string_view whole = name;
  if (rules.backslashSeparates && name.find('\\') != std::string::npos) {
    unified = name;
    std::replace(unified.begin(), unified.end(), '\\', '/');
    whole = unified;
  }
  std::string_view relative = stripRoot(whole);
  if (relative.data() != whole.data()) result.mapping = "leading folder separator or drive removed";
  const bool accepted = forEachPart(relative, [&](std::string_view part) {
    if (part == "..") {
      result.refusal = "the name leads out of the destination (..)";
      return false;
    }
    std::string component(part);
    if (rules.windows) {
      std::string mapped = mapForWindows(component);
      if (mapped != component) result.mapping = "name changed to one Windows can hold";
      component = std::move(mapped);
    }
    if (component.size() > kMaxComponentBytes) {
      result.refusal = "a part of the name is too long for the file system";
      return false;
    }
    result.components.push_back(std::move(component));
    return true;
  });
  if (!accepted) result.components.clear();
  return result;
}

std::string refuseLinkTarget(const std::vector<std::string> &linkFolder, const std::string &target,
                             const FolderCheck &isFolder) {
  if (target.empty()) return "the link has no target";
  if (target.find('\0') != std::string::npos) return "the link target holds a NUL character";
  if (target.front() == '/' || target.front() == '\\' || isDriveLetter(target))
    return "the link points to an absolute path";
  std::vector<std::string> at = linkFolder;  // where resolution has got to
  size_t known = at.size();                  // leading levels known to be folders
  std::string refusal;
  forEachPart(target, [&](std::string_view part) {
    if (part != "..") {
      at.emplace_back(part);
      return true;
    }
    if (at.empty()) {
      refusal = "the link points outside the destination";
      return false;
    }
    if (at.size() > known) {
      if (!isFolder(at)) {
        refusal = "the link target climbs out of something that is not a folder";
        return false;
      }
      known = at.size();
    }
    at.pop_back();
    known = std::min(known, at.size());
    return true;
  });
  return refusal;
}

}  // namespace unzip32
