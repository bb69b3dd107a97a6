// The small pieces of the picture model that are not plain data.
#include "picture/Picture.h"

namespace sunburst_cli {

std::string Tooltip::text() const {
  std::string lines = name;
  if (!size.empty())
    lines += "\n" + size;
  std::string shares;
  if (!shareOfParent.empty())
    shares = shareOfParent + " of parent";
  if (!shareOfWhole.empty() && !shareOfParent.empty())
    shares += ", " + shareOfWhole + " of all";
  if (!shares.empty())
    lines += "\n" + shares;
  return lines;
}

bool PictureSector::fullTurn() const {
  return endAngle - startAngle >= 6.283185307179586 - 1e-9;
}

} // namespace sunburst_cli
