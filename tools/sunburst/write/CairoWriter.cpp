// PNG and PDF through the drawing module, which is opened once and stays loaded until exit.
#include "write/CairoWriter.h"

#include "write/CairoDrawing.h"
#include "write/OutputFile.h"

#include <dlfcn.h>
#include <string_view>

namespace sunburst_cli {

namespace {

// The loaded entry point; null until the module is loaded.
DrawPicture loadedEntry = nullptr;

// What the loader said went wrong.
std::string loaderMessage() {
  const char *text = dlerror();
  return text != nullptr ? text : "unknown loader error";
}

void writeToFile(void *sink, const char *data, std::size_t length) {
  static_cast<OutputFile *>(sink)->write(std::string_view(data, length));
}

bool draw(const Picture &picture, DrawnFormat format, OutputFile &file, std::string &error) {
  return loadCairoDrawing(error) &&
         loadedEntry(picture, format, writeToFile, &file, file.shownName(), error);
}

} // namespace

bool loadCairoDrawing(std::string &error) {
  if (loadedEntry != nullptr)
    return true;
  const std::string what = std::string("the drawing module ") + CAIRO_DRAWING_MODULE +
                           ", which PNG and PDF output need,";
  dlerror();
  // A bare file name: the loader looks where the command's run path says, beside the host
  // library, whether built or installed.
  void *module = dlopen(CAIRO_DRAWING_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    error = what + " cannot be loaded: " + loaderMessage();
    return false;
  }
  void *entry = dlsym(module, DRAW_PICTURE_ENTRY);
  if (entry == nullptr) {
    error = what + " has no entry point " + DRAW_PICTURE_ENTRY + ": " + loaderMessage();
    dlclose(module);
    return false;
  }
  loadedEntry = reinterpret_cast<DrawPicture>(entry);
  return true;
}

bool writePng(const Picture &picture, OutputFile &file, std::string &error) {
  return draw(picture, DrawnFormat::Png, file, error);
}

bool writePdf(const Picture &picture, OutputFile &file, std::string &error) {
  return draw(picture, DrawnFormat::Pdf, file, error);
}

} // namespace sunburst_cli
