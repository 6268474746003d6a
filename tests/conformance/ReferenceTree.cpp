#include "ReferenceTree.h"

#include <iconv.h>

#include <stdexcept>

namespace ziptest {
namespace {

bool isUtf8(const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0)
        extra = 1;
      else if ((lead & 0xF0) == 0xE0)
        extra = 2;
      else if ((lead & 0xF8) == 0xF0)
        extra = 3;
      else
        return false;
    }
    if (i + extra >= text.size() && extra > 0) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

std::string fromCp437(const std::string &text) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP437");
  std::string in = text, out(text.size() * 4 + 4, '\0');
  char *inAt = in.data(), *outAt = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string engineSpelling(const std::string &rawName) {
  std::string name;
  size_t start = 0;
  for (;;) {
    const size_t end = rawName.find('/', start);
    const std::string part =
        rawName.substr(start, end == std::string::npos ? std::string::npos : end - start);
    name += isUtf8(part) ? part : fromCp437(part);
    if (end == std::string::npos) break;
    name += '/';
    start = end + 1;
  }
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

FileTree withParentFolders(FileTree tree) {
  FileTree out = tree;
  for (const auto &[path, node] : tree) {
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
      Node folder;
      folder.type = NodeType::Folder;
      out.emplace(path.substr(0, at), folder);
    }
  }
  return out;
}

FileTree comparableTree(const FileTree &tree) {
  FileTree out;
  for (const auto &[path, node] : tree) out[engineSpelling(path)] = node;
  return withParentFolders(out);
}

}  // namespace ziptest
