// The page is its template with six parts filled in: the title (HTML text), the theme's class,
// the style sheet, the settings as JSON, the tree in base64 and the script. Text that ends up
// inside a <script> element is written so that it cannot close that element early.
#include "write/PageWriter.h"

#include "layout/LayoutDriver.h"
#include "picture/LabelFitting.h"
#include "picture/TextMetrics.h"
#include "write/Base64.h"
#include "write/OutputFile.h"
#include "write/PageAssets.h"
#include "write/PageData.h"
#include "write/XmlText.h"

#include <cstdio>

namespace sunburst_cli {

namespace {

// How far a sector that does not match a search fades towards the background, and a run of
// thin siblings drawn as one sector (as in the still pictures).
constexpr double SEARCH_FADE = 0.72;
constexpr double RUN_FADE = 0.35;
// Space kept free around the picture, pixels.
constexpr double MARGIN_PIXELS = 12;
// The background line between neighbouring sectors, pixels.
constexpr double SEPARATOR_PIXELS = 1;
// Labels drawn at most per view, largest sectors first.
constexpr int MAX_LABELS = 1500;

// A JSON string literal; '<' is escaped so that "</script>" cannot appear.
void appendJsonString(std::string &out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '<':
      out += "\\u003c";
      break;
    default:
      if (c < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
}

// "rrggbb", the form the page's settings give colours in.
std::string hexDigits(Rgb colour) {
  return hexColour(colour).substr(1);
}

void appendColourList(std::string &out, const char *name, const std::vector<Rgb> &colours) {
  out += '"';
  out += name;
  out += "\":[";
  for (std::size_t k = 0; k < colours.size(); ++k) {
    if (k > 0)
      out += ',';
    appendJsonString(out, hexDigits(colours[k]));
  }
  out += ']';
}

void appendNumberField(std::string &out, const char *name, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%s\":%.17g,", name, value);
  out += text;
}

const char *unitName(SizeUnit unit) {
  switch (unit) {
  case SizeUnit::Bytes:
    return "bytes";
  case SizeUnit::Samples:
    return "samples";
  case SizeUnit::Plain:
    break;
  }
  return "plain";
}

// The page's settings: theme, colour table with the faded and text colours that go with each
// fill, the unit and the drawing limits.
std::string settingsJson(const PictureOptions &options, const Theme &theme,
                         const std::vector<Rgb> &fills, const std::string &title) {
  std::vector<Rgb> faded, runs, textOn, textOnFaded;
  for (Rgb fill : fills) {
    const Rgb dim = mixColours(fill, theme.background, SEARCH_FADE);
    faded.push_back(dim);
    runs.push_back(mixColours(fill, theme.background, RUN_FADE));
    textOn.push_back(textColourOn(fill));
    textOnFaded.push_back(mixColours(textColourOn(dim), dim, 0.35));
  }
  std::string out = "{\"title\":";
  appendJsonString(out, title);
  out += ",\"unit\":";
  appendJsonString(out, unitName(options.unit));
  out += ",\"font\":";
  appendJsonString(out, FONT_FAMILY_LIST);
  out += ",\"theme\":{\"dark\":";
  out += theme.dark ? "true" : "false";
  for (const auto &[name, colour] :
       {std::pair{"background", theme.background}, std::pair{"text", theme.text},
        std::pair{"secondaryText", theme.secondaryText}}) {
    out += ",\"";
    out += name;
    out += "\":";
    appendJsonString(out, hexDigits(colour));
  }
  out += "},\"colours\":{";
  appendColourList(out, "fills", fills);
  out += ',';
  appendColourList(out, "faded", faded);
  out += ',';
  appendColourList(out, "runs", runs);
  out += ',';
  appendColourList(out, "textOn", textOn);
  out += ',';
  appendColourList(out, "textOnFaded", textOnFaded);
  out += "},";
  appendNumberField(out, "minFont", options.minFontSize);
  appendNumberField(out, "maxFont", options.maxFontSize);
  appendNumberField(out, "minRing", options.fitDepth ? options.minRingPixels : 0);
  appendNumberField(out, "thinArc", options.allSectors ? 0 : options.thinArcPixels);
  appendNumberField(out, "margin", MARGIN_PIXELS);
  appendNumberField(out, "separator", SEPARATOR_PIXELS);
  appendNumberField(out, "labelPadding", LabelLimits().padding);
  out += "\"maxLabels\":" + std::to_string(options.labels ? MAX_LABELS : 0) + "}";
  return out;
}

} // namespace

std::string pageHtml(const LaidOutTree &tree, const PictureOptions &options) {
  ColourRule rule;
  rule.palette = options.palette;
  rule.by = options.colourBy;
  rule.theme = themeFor(options.dark);
  const PageTree encoded = encodePageTree(
      tree, nodeColours(tree.hierarchy, rule, tree.hierarchy.preOrder(), tree.subtreeSizes));
  const std::string title =
      options.title ? *options.title : std::string(tree.hierarchy.nodes[0].name);

  std::string out;
  out.reserve(encoded.bytes.size() / 3 * 4 + pageScript().size() + 65536);
  const std::string_view page = pageTemplate();
  std::size_t at = 0;
  while (at < page.size()) {
    const std::size_t open = page.find("@@", at);
    const std::size_t close = open == std::string_view::npos ? open : page.find("@@", open + 2);
    if (close == std::string_view::npos) {
      out.append(page.substr(at));
      break;
    }
    out.append(page.substr(at, open - at));
    const std::string_view name = page.substr(open + 2, close - open - 2);
    if (name == "TITLE")
      appendXmlEscaped(out, title);
    else if (name == "THEME")
      out += rule.theme.dark ? "dark" : "light";
    else if (name == "STYLE")
      out.append(pageStyle());
    else if (name == "CONFIG")
      out += settingsJson(options, rule.theme, encoded.colours, title);
    else if (name == "DATA")
      appendBase64(out, encoded.bytes);
    else if (name == "SCRIPT")
      out.append(pageScript());
    else
      out.append(page.substr(open, close + 2 - open));
    at = close + 2;
  }
  return out;
}

bool writePage(const LaidOutTree &tree, const PictureOptions &options, OutputFile &file,
               std::string &error) {
  if (!tree.isLaidOut()) {
    error = "cannot write " + file.shownName() + ": the tree has not been laid out";
    return false;
  }
  // Write errors are the output set's to report, when it commits.
  file.write(pageHtml(tree, options));
  return true;
}

} // namespace sunburst_cli
