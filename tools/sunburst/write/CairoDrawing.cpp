// The drawing module: a picture drawn with cairo. Screen angles run clockwise in cairo's y-down
// frame, so the layout's angle a becomes -a, and an arc counter-clockwise in the layout is an
// arc_negative.
#include "write/CairoDrawing.h"

#include "picture/TextMetrics.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <type_traits>

namespace sunburst_cli {

namespace {

// Draws a laid-out picture on a cairo surface and passes the encoded bytes to the caller's sink as
// cairo produces them. The exported entry point picks drawPng or drawPdf; both make a surface, run
// the shared drawPicture over it in picture pixels, and check cairo's status afterwards, since an
// error sticks to the object it struck. The Destination lives in the entry point, so it outlasts
// the surfaces whose callback uses it.
constexpr double PI = 3.141592653589793;
constexpr double POINTS_PER_PIXEL = 0.75; // CSS pixels, 96 to the inch

struct SurfaceRelease {
  void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
  void operator()(cairo_t *c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

// Where cairo's stream writes go.
struct Destination {
  ByteSink write;
  void *sink;
};

// The sink returns nothing, so cairo is told of success every time and a failed write never shows
// up in its status.
cairo_status_t writeToDestination(void *closure, const unsigned char *data, unsigned int length) {
  const auto *destination = static_cast<const Destination *>(closure);
  destination->write(destination->sink, reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t *cr, Rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void sectorPath(cairo_t *cr, const Picture &p, const PictureSector &s) {
  cairo_new_path(cr);
  // The two circles run in opposite directions, so cairo's default winding rule leaves the inner
  // one as a hole; the new sub-path keeps a line from joining them.
  if (s.fullTurn()) {
    cairo_arc(cr, p.centreX, p.centreY, s.outerRadius, 0, 2 * PI);
    if (s.innerRadius > 0) {
      cairo_new_sub_path(cr);
      cairo_arc_negative(cr, p.centreX, p.centreY, s.innerRadius, 2 * PI, 0);
    }
    cairo_close_path(cr);
    return;
  }
  // Out along the outer arc, back along the inner one, with cairo adding the straight edges. A
  // sector from 0 to PI/2 runs from 0 to -PI/2 here, which is right to top on screen. Without an
  // inner radius the way back passes through the centre.
  cairo_arc_negative(cr, p.centreX, p.centreY, s.outerRadius, -s.startAngle, -s.endAngle);
  if (s.innerRadius > 0)
    cairo_arc(cr, p.centreX, p.centreY, s.innerRadius, -s.endAngle, -s.startAngle);
  else
    cairo_line_to(cr, p.centreX, p.centreY);
  cairo_close_path(cr);
}

// A text centred on its box, turned into place. cairo measures the real font; a text that
// comes out wider than the picture's estimate is drawn smaller, so it keeps to its box.
void drawText(cairo_t *cr, const PictureText &t) {
  if (t.text.empty() || t.fontSize <= 0)
    return;
  cairo_save(cr);
  cairo_select_font_face(cr, FONT_FAMILY, CAIRO_FONT_SLANT_NORMAL,
                         t.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, t.fontSize);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, t.text.c_str(), &extents);
  double size = t.fontSize;
  // An advance of 80 in a box of 60 turns size 12 into 9. The text is measured again because the
  // centring below needs the advance at the new size.
  if (t.width > 0 && extents.x_advance > t.width) {
    size *= t.width / extents.x_advance;
    cairo_set_font_size(cr, size);
    cairo_text_extents(cr, t.text.c_str(), &extents);
  }
  // Moving the origin before rotating makes the text turn about its own anchor, not the picture's
  // corner.
  cairo_translate(cr, t.x, t.y);
  cairo_rotate(cr, t.rotation * PI / 180);
  cairo_move_to(cr, -0.5 * extents.x_advance, textBaselineOffset(size));
  setColour(cr, t.colour);
  cairo_show_text(cr, t.text.c_str());
  cairo_restore(cr);
}

void drawPicture(cairo_t *cr, const Picture &p) {
  // Unhinted metrics keep advances from being rounded to whole device pixels, so texts measure
  // alike at both scales. cairo copies the options, so they can be destroyed at once.
  cairo_font_options_t *fonts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fonts, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fonts);
  cairo_font_options_destroy(fonts);

  setColour(cr, p.theme.background);
  cairo_paint(cr);
  drawText(cr, p.title);
  cairo_set_line_width(cr, p.separatorWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const PictureSector &s : p.sectors) {
    sectorPath(cr, p, s);
    setColour(cr, s.fill);
    if (!s.separated) {
      cairo_fill(cr);
      continue;
    }
    // Filling normally clears the path; preserving it lets the stroke in the background colour
    // follow the same outline as the separator.
    cairo_fill_preserve(cr);
    setColour(cr, p.theme.background);
    cairo_stroke(cr);
  }
  for (const PictureText &t : p.labels)
    drawText(cr, t);
  for (const PictureText &t : p.centre)
    drawText(cr, t);
}

// True means failure, so callers return false on it; `error` is left alone on success.
bool failed(cairo_status_t status, const char *what, const std::string &shownName,
            std::string &error) {
  if (status == CAIRO_STATUS_SUCCESS)
    return false;
  error = std::string("cannot draw the ") + what + " " + shownName + ": " +
          cairo_status_to_string(status);
  return true;
}

bool drawPng(const Picture &picture, Destination &to, const std::string &shownName,
             std::string &error) {
  const int width = static_cast<int>(std::lround(picture.width));
  const int height = static_cast<int>(std::lround(picture.height));
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (failed(cairo_surface_status(surface.get()), "PNG image", shownName, error))
    return false;
  {
    // The block destroys the context before the surface is encoded. One check after all the
    // drawing is enough, because the context keeps its first error.
    Context cr(cairo_create(surface.get()));
    drawPicture(cr.get(), picture);
    if (failed(cairo_status(cr.get()), "PNG image", shownName, error))
      return false;
  }
  return !failed(cairo_surface_write_to_png_stream(surface.get(), writeToDestination, &to),
                 "PNG image", shownName, error);
}

bool drawPdf(const Picture &picture, Destination &to, const std::string &shownName,
             std::string &error) {
  // PDF surfaces are sized in points: 800 pixels become 600. The scale below lets drawPicture go
  // on using pixels.
  Surface surface(cairo_pdf_surface_create_for_stream(writeToDestination, &to,
                                                      picture.width * POINTS_PER_PIXEL,
                                                      picture.height * POINTS_PER_PIXEL));
  if (failed(cairo_surface_status(surface.get()), "PDF document", shownName, error))
    return false;
  if (!picture.title.text.empty())
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   picture.title.text.c_str());
  {
    Context cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), POINTS_PER_PIXEL, POINTS_PER_PIXEL);
    drawPicture(cr.get(), picture);
    if (failed(cairo_status(cr.get()), "PDF document", shownName, error))
      return false;
  }
  // Finishing sends the rest of the document to the sink, so errors from that step are seen only
  // by checking the status afterwards.
  cairo_surface_finish(surface.get());
  return !failed(cairo_surface_status(surface.get()), "PDF document", shownName, error);
}

} // namespace

} // namespace sunburst_cli

// The entry point, the only symbol the module exports (a DrawPicture).
extern "C" __attribute__((visibility("default"))) bool
sunburst_draw_picture(const sunburst_cli::Picture &picture, sunburst_cli::DrawnFormat format,
                      sunburst_cli::ByteSink write, void *sink, const std::string &shownName,
                      std::string &error) {
  sunburst_cli::Destination to{write, sink};
  return format == sunburst_cli::DrawnFormat::Png
             ? sunburst_cli::drawPng(picture, to, shownName, error)
             : sunburst_cli::drawPdf(picture, to, shownName, error);
}

// The loader casts a bare symbol address to DrawPicture, so a signature mismatch would otherwise
// go unnoticed until the call.
static_assert(std::is_same_v<decltype(&sunburst_draw_picture), sunburst_cli::DrawPicture>,
              "the entry point is a DrawPicture");
