// The embedded default: the source tree of a small, made-up plotting project with file sizes
// in bytes, about forty nodes over four levels, uneven enough to show what a sunburst shows.
#include "read/DefaultHierarchy.h"

#include "read/FoldedReader.h"

#include <string>

namespace sunburst_cli {

std::string_view defaultHierarchyText() {
  return "src/core/Graph.cpp\t18420\n"
         "src/core/Graph.h\t4210\n"
         "src/core/Property.cpp\t12960\n"
         "src/core/Property.h\t3380\n"
         "src/core/Iterator.h\t2150\n"
         "src/layout/Sunburst.cpp\t9870\n"
         "src/layout/Treemap.cpp\t7640\n"
         "src/layout/Radial.cpp\t6120\n"
         "src/layout/Geometry.cpp\t5230\n"
         "src/layout/Geometry.h\t1490\n"
         "src/render/Svg.cpp\t11350\n"
         "src/render/Canvas.cpp\t14780\n"
         "src/render/Palette.cpp\t3090\n"
         "src/render/Text.cpp\t6410\n"
         "src/io/Json.cpp\t10240\n"
         "src/io/Csv.cpp\t5060\n"
         "src/io/Folded.cpp\t4380\n"
         "src/main.cpp\t2870\n"
         "tests/core/GraphTest.cpp\t8930\n"
         "tests/core/PropertyTest.cpp\t7210\n"
         "tests/core/IteratorTest.cpp\t2640\n"
         "tests/layout/SunburstTest.cpp\t6350\n"
         "tests/layout/TreemapTest.cpp\t4120\n"
         "tests/io/JsonTest.cpp\t5580\n"
         "tests/io/FoldedTest.cpp\t3370\n"
         "docs/guide.md\t21900\n"
         "docs/api.md\t15340\n"
         "docs/images/overview.png\t38200\n"
         "docs/images/sunburst.png\t29650\n"
         "README.md\t6240\n"
         "LICENSE\t1070\n"
         "CMakeLists.txt\t2310\n";
}

Hierarchy defaultHierarchy() {
  Hierarchy tree;
  std::string error;
  // The text is fixed and known to parse; a failure here is a broken build.
  if (!readFolded(defaultHierarchyText(), LineSyntax::Paths, "default", "atlas", tree, error))
    tree.nodes.clear();
  return tree;
}

} // namespace sunburst_cli
