// The small pieces of the picture model that are not plain data.
#include "picture/Picture.h"

namespace sunburst_cli {

std::string Tooltip::sizeText(SizeUnit unit) const {
  return formatSize(size, unit);
}

void Tooltip::appendFigures(std::string &out, const TooltipScale &scale) const {
  out += '\n';
  appendSize(out, size, scale.unit);
  // Marks the end of the size line, so that a parentSize of 0, as the root has, also takes back
  // the newline.
  const std::size_t line = out.size();
  out += '\n';
  if (!appendShare(out, size, parentSize)) {
    out.resize(line);
    return;
  }
  out += " of parent";
  // Size 512, parent 1024 and whole 4096 give "50% of parent, 12.5% of all"; if wholeSize is not
  // positive, the comma goes again.
  const std::size_t ofAll = out.size();
  out += ", ";
  if (appendShare(out, size, scale.wholeSize))
    out += " of all";
  else
    out.resize(ofAll);
}

std::string Tooltip::text(const TooltipScale &scale) const {
  // Copied, since name only views characters held elsewhere.
  std::string lines(name);
  appendFigures(lines, scale);
  return lines;
}

} // namespace sunburst_cli
