// The SVG form of a picture. Sectors are formatted on every core in blocks and written in
// order; the labels follow them so that text lies on top.
#include "write/SvgWriter.h"

#include "picture/TextMetrics.h"
#include "write/OrderedBlocks.h"
#include "write/TextOutput.h"
#include "write/XmlText.h"

#include <cmath>

namespace sunburst_cli {

namespace {

// A direction from the centre: an angle's cosine and sine, taken once for every point on it.
struct Direction {
  double cos, sin;
  explicit Direction(double angle) : cos(std::cos(angle)), sin(std::sin(angle)) {}
};

// Where the layout's (radius, angle) lands in the picture.
struct Frame {
  double cx, cy;
  int decimals;
  void point(std::string &out, double radius, const Direction &towards) const {
    appendNumber(out, cx + radius * towards.cos, decimals);
    out += ',';
    appendNumber(out, cy - radius * towards.sin, decimals);
  }
};

// An arc of `radius` from the current point to the point towards `to`; counter-clockwise on
// the screen (as the layout's angles grow) unless `clockwise`.
void arc(std::string &out, const Frame &frame, double radius, const Direction &to, bool large,
         bool clockwise) {
  out += 'A';
  appendNumber(out, radius, frame.decimals);
  out += ',';
  appendNumber(out, radius, frame.decimals);
  out += large ? " 0 1 " : " 0 0 ";
  out += clockwise ? "1 " : "0 ";
  frame.point(out, radius, to);
}

// A whole circle as two half arcs, counter-clockwise unless `clockwise`.
void circle(std::string &out, const Frame &frame, double radius, bool clockwise) {
  const Direction start(0), half(clockwise ? -M_PI : M_PI);
  out += 'M';
  frame.point(out, radius, start);
  arc(out, frame, radius, half, false, clockwise);
  arc(out, frame, radius, start, false, clockwise);
  out += 'Z';
}

void sectorPath(std::string &out, const PictureSector &s, const Frame &frame) {
  if (s.fullTurn()) {
    // The hole runs the other way, so the default fill rule leaves it empty.
    circle(out, frame, s.outerRadius, false);
    if (s.innerRadius > 0)
      circle(out, frame, s.innerRadius, true);
    return;
  }
  const bool large = s.endAngle - s.startAngle > M_PI;
  const Direction start(s.startAngle), end(s.endAngle);
  out += 'M';
  frame.point(out, s.outerRadius, start);
  arc(out, frame, s.outerRadius, end, large, false);
  out += 'L';
  if (s.innerRadius > 0) {
    frame.point(out, s.innerRadius, end);
    arc(out, frame, s.innerRadius, start, large, true);
  } else {
    frame.point(out, 0, Direction(0));
  }
  out += 'Z';
}

void writeSector(std::string &out, const PictureSector &s, const Frame &frame,
                 const TooltipScale &tooltips) {
  out += "<path d=\"";
  sectorPath(out, s, frame);
  out += "\" fill=\"";
  out += hexColour(s.fill);
  out += s.separated ? "\"><title>" : "\" stroke=\"none\"><title>";
  appendXmlEscaped(out, s.tooltip.name);
  // The figures hold nothing that XML escapes.
  s.tooltip.appendFigures(out, tooltips);
  out += "</title></path>\n";
}

// A text centred on its box's centre, turned into place.
void writeText(std::string &out, const PictureText &t, int decimals) {
  out += "<text transform=\"translate(";
  appendNumber(out, t.x, decimals);
  out += ' ';
  appendNumber(out, t.y, decimals);
  out += ')';
  if (t.rotation != 0) {
    out += " rotate(";
    appendNumber(out, t.rotation, 2);
    out += ')';
  }
  out += "\" y=\"";
  appendNumber(out, textBaselineOffset(t.fontSize), decimals);
  out += "\" font-size=\"";
  appendNumber(out, t.fontSize, 2);
  out += '"';
  if (t.bold)
    out += " font-weight=\"bold\"";
  out += " fill=\"";
  out += hexColour(t.colour);
  out += "\">";
  appendXmlEscaped(out, t.text);
  out += "</text>\n";
}

template <class Sink>
void writeDocument(Sink &&sink, const Picture &picture, int decimals, kel::ThreadTeam *team) {
  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendNumber(head, picture.width, 0);
  head += "\" height=\"";
  appendNumber(head, picture.height, 0);
  head += "\" viewBox=\"0 0 ";
  appendNumber(head, picture.width, 0);
  head += ' ';
  appendNumber(head, picture.height, 0);
  head += "\" font-family=\"";
  head += FONT_FAMILY_LIST;
  head += "\" text-anchor=\"middle\">\n";
  if (!picture.title.text.empty()) {
    head += "<title>";
    appendXmlEscaped(head, picture.title.text);
    head += "</title>\n";
  }
  head += "<rect width=\"100%\" height=\"100%\" fill=\"";
  head += hexColour(picture.theme.background);
  head += "\"/>\n";
  if (!picture.title.text.empty())
    writeText(head, picture.title, decimals);
  head += "<g stroke=\"";
  head += hexColour(picture.theme.background);
  head += "\" stroke-width=\"";
  appendNumber(head, picture.separatorWidth, 2);
  head += "\" stroke-linejoin=\"round\">\n";
  sink(head);

  const Frame frame{picture.centreX, picture.centreY, decimals};
  formatInBlocks<std::string>(
      picture.sectors.size(), 2048,
      [](std::string &block, std::size_t sectors) { block.reserve(sectors * 256); },
      [&](std::string &block, std::size_t begin, std::size_t end) {
        block.clear();
        for (std::size_t i = begin; i < end; ++i)
          writeSector(block, picture.sectors[i], frame, picture.tooltips);
      },
      [&](const std::string &block) { sink(block); }, team);

  std::string tail = "</g>\n<g>\n";
  for (const PictureText &t : picture.labels)
    writeText(tail, t, decimals);
  for (const PictureText &t : picture.centre)
    writeText(tail, t, decimals);
  tail += "</g>\n</svg>\n";
  sink(tail);
}

} // namespace

std::string svgDocument(const Picture &picture, const SvgOptions &options) {
  std::string document;
  writeDocument([&](const std::string &text) { document += text; }, picture, options.decimals,
                nullptr);
  return document;
}

void writeSvg(const Picture &picture, const SvgOptions &options, OutputFile &file,
              kel::ThreadTeam *team) {
  // The document comes in a few large pieces already (the head, the sectors' blocks, the
  // texts): each goes to the file as it is, with no copy through a buffer.
  writeDocument([&](const std::string &text) { file.write(text); }, picture, options.decimals,
                team);
}

} // namespace sunburst_cli
