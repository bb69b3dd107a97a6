// Fitting a name into a ring sector: along the arc or along the radius, at the largest font
// size the sector's room allows between a minimum and a maximum, shortened with an ellipsis
// when the whole name does not fit even at the minimum. The text's box, padded, never crosses
// the sector's edges.
#pragma once

#include <string>

namespace sunburst_cli {

// A ring sector in pixels. Angles as the layout's (radians, counter-clockwise from +x).
struct SectorRoom {
  double innerRadius = 0, outerRadius = 0;
  double startAngle = 0, endAngle = 0;
};

// The two directions a label may run in.
enum class LabelForm {
  Arc,   // across the radius, like the ring's middle arc (straight text on its tangent)
  Radial // along the radius through the sector's middle angle
};

// Font sizes and the free space kept between text and the sector's edges, in pixels.
struct LabelLimits {
  double minFontSize = 9;
  double maxFontSize = 15;
  double padding = 1.5;
};

// A label that fits (fontSize > 0) or none (fontSize 0).
struct FittedLabel {
  std::string text;       // the name, or its first characters and "…"
  bool shortened = false; // text is not the whole name
  LabelForm form = LabelForm::Arc;
  double fontSize = 0;     // pixels; 0: no label
  double width = 0;        // the text's estimated width in pixels
  double centreRadius = 0; // distance of the text box's centre from the ring's centre
  double angle = 0;        // the sector's middle angle, where the box's centre lies
  // Degrees clockwise on a y-down screen that turn horizontal text into place, chosen so
  // that it never reads upside down.
  double rotation = 0;
};

// The best label for `name` in `room`: the whole name in the form that gives it the larger
// font (`preferred` unless the other form gives a clearly larger one), else the longest
// shortening of at least three characters and "…" at the minimum size, else none.
FittedLabel fitLabel(const std::string &name, const SectorRoom &room, LabelForm preferred,
                     const LabelLimits &limits);

// Whether a text box of `width` x `height` pixels whose centre lies `centreRadius` from the
// ring's centre at the sector's middle angle, running in `form`, keeps `padding` from every
// edge of `room`.
bool boxFits(const SectorRoom &room, LabelForm form, double width, double height,
             double centreRadius, double padding);

} // namespace sunburst_cli
