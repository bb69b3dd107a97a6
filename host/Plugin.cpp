// The host's default answers of a plug-in: release numbers, id and language.
#include "Plugin.h"

namespace kel {

namespace {
// The index-th '.'-separated part of a release text; empty when it has fewer parts.
std::string releasePart(const std::string &release, unsigned int index) {
  std::size_t begin = 0;
  for (unsigned int i = 0; i < index; ++i) {
    begin = release.find('.', begin);
    if (begin == std::string::npos)
      return std::string();
    ++begin;
  }
  return release.substr(begin, release.find('.', begin) - begin);
}
} // namespace

std::string Plugin::major() const {
  return releasePart(release(), 0);
}
std::string Plugin::minor() const {
  return releasePart(release(), 1);
}
std::string Plugin::kelvaneMajor() const {
  return releasePart(kelvaneRelease(), 0);
}
std::string Plugin::kelvaneMinor() const {
  return releasePart(kelvaneRelease(), 1);
}
int Plugin::id() const {
  return 0;
}
std::string Plugin::programmingLanguage() const {
  return "C++";
}

} // namespace kel
