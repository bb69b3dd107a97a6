// Outputs of one run: clash checks, opening, and the all-or-nothing commit.
#include "write/OutputSet.h"

#include "write/InterruptCleanup.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sunburst_cli {

namespace {

// What identifies the file a path names: device and inode when it exists, else the folder's
// device and inode with the name in it. `known` is false when neither can be found (a missing
// folder); such outputs fail when they are opened.
struct FileIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string leaf; // empty for an existing file
  bool regular = false;

  bool operator==(const FileIdentity &other) const {
    return known && other.known && device == other.device && inode == other.inode &&
           leaf == other.leaf;
  }
};

FileIdentity identityOfDescriptor(int fd) {
  FileIdentity id;
  struct stat info {};
  if (::fstat(fd, &info) == 0)
    id = {true, info.st_dev, info.st_ino, "", S_ISREG(info.st_mode)};
  return id;
}

FileIdentity identityOfPath(const std::string &path) {
  FileIdentity id;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return {true, info.st_dev, info.st_ino, "", S_ISREG(info.st_mode)};
  const std::string target = followLinks(path);
  const std::size_t slash = target.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..")
    return id;
  if (::stat(folder.c_str(), &info) == 0)
    id = {true, info.st_dev, info.st_ino, leaf, true};
  return id;
}

FileIdentity identityOfOutput(const OutputFile &output) {
  return output.isStandardOutput() ? identityOfDescriptor(STDOUT_FILENO)
                                   : identityOfPath(output.path());
}

} // namespace

OutputFile &OutputSet::add(std::string path, std::string role) {
  outputs_.push_back(std::make_unique<OutputFile>(std::move(path), std::move(role)));
  return *outputs_.back();
}

bool OutputSet::writesStandardOutput() const {
  const FileIdentity standardOutput = identityOfDescriptor(STDOUT_FILENO);
  for (const auto &output : outputs_)
    if (output->isStandardOutput() || identityOfOutput(*output) == standardOutput)
      return true;
  return false;
}

bool OutputSet::refuseClashes(const std::string &input, std::string &error) const {
  std::vector<FileIdentity> ids;
  for (const auto &output : outputs_)
    ids.push_back(identityOfOutput(*output));
  for (std::size_t a = 0; a < outputs_.size(); ++a)
    for (std::size_t b = 0; b < a; ++b)
      if (outputs_[a]->path() == outputs_[b]->path() || ids[a] == ids[b]) {
        error = outputs_[b]->role() + " and " + outputs_[a]->role() + " name the same file ('" +
                outputs_[a]->shownName() + "'); give each output its own";
        return false;
      }
  if (input.empty())
    return true;
  // Only a regular input file can be destroyed by replacing it; a terminal or pipe that is
  // both standard input and standard output is fine.
  const FileIdentity source =
      input == "-" ? identityOfDescriptor(STDIN_FILENO) : identityOfPath(input);
  if (!source.regular || !source.leaf.empty())
    return true;
  for (std::size_t a = 0; a < outputs_.size(); ++a)
    if (ids[a] == source) {
      error = outputs_[a]->role() + " names the input file ('" + outputs_[a]->shownName() +
              "'); writing it would destroy what is read";
      return false;
    }
  return true;
}

bool OutputSet::open(std::string &error, Temporaries temporaries) {
  installInterruptCleanup();
  for (const auto &output : outputs_)
    if (!output->open(temporaries, error)) {
      discard();
      return false;
    }
  return true;
}

bool OutputSet::commit(std::string &error) {
  for (const auto &output : outputs_)
    if (!output->finish(error)) {
      discard();
      return false;
    }
  for (const auto &output : outputs_)
    if (!output->moveIntoPlace(error)) {
      discard();
      return false;
    }
  return true;
}

void OutputSet::discard() {
  for (const auto &output : outputs_)
    output->discard();
}

bool writeOutput(const std::string &path,
                 const std::function<bool(OutputFile &, std::string &)> &write,
                 std::string &error) {
  OutputSet set;
  OutputFile &file = set.add(path);
  return set.open(error) && write(file, error) && set.commit(error);
}

} // namespace sunburst_cli
