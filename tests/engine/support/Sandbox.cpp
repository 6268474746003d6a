#include "Sandbox.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ziptest {

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "orbisk-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  destination_ = root_ / "level1" / "level2" / "level3" / "dest";
  fs::create_directories(destination_);
  fs::create_directories(outside());
  write("outside/canary.txt", "must stay as it is\n");
}

Sandbox::~Sandbox() {
  removeTree(root_);
}

void writeFile(const fs::path &path, const std::string &bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeAfterHole(const fs::path &path, uint64_t hole, const std::string &bytes) {
  writeFile(path, "");
  fs::resize_file(path, hole);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(hole));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

fs::path Sandbox::write(const std::string &name, const std::string &bytes) const {
  const fs::path path = root_ / name;
  writeFile(path, bytes);
  return path;
}

std::vector<std::string> Sandbox::temporaries() const {
  std::vector<std::string> out;
  for (const auto &[path, node] : readTree(root_)) {
    const std::string name = fs::path(path).filename().string();
    if (name.rfind(".orbisk-", 0) == 0 ||
        (name.size() > 4 && name.substr(name.size() - 4) == ".tmp"))
      out.push_back(path);
  }
  return out;
}

void Sandbox::clearDestination() const {
  removeTree(destination_);
  fs::create_directories(destination_);
}

RunRequest Sandbox::request() const {
  RunRequest request;
  request.archive = root_ / "archive.zip";
  request.destination = destination_;
  return request;
}

CheckedRun runChecked(const Sandbox &sandbox, const RunRequest &request) {
  const FileTree before = sandbox.outsideTree();
  CheckedRun run;
  run.outcome = runEngine(request);
  run.outsideChanges = changes(before, sandbox.outsideTree());
  run.temporaries = sandbox.temporaries();
  if (fs::is_directory(fs::symlink_status(sandbox.destination())))
    run.extracted = sandbox.destinationTree();
  return run;
}

CheckedRun extractChecked(const Sandbox &sandbox, const std::string &archiveBytes,
                          RunRequest request) {
  sandbox.writeArchive(archiveBytes);
  return runChecked(sandbox, request);
}

CheckedRun extractChecked(const Sandbox &sandbox, const std::string &archiveBytes) {
  return extractChecked(sandbox, archiveBytes, sandbox.request());
}

}  // namespace ziptest
