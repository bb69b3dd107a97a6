# Turns the page's files into a C++ source of string literals (run by CMake at build time):
# cmake -DOUTPUT=PageAssets.cpp -DPAGE_DIR=page -P EmbedPage.cmake
set(scripts numbers.js tree.js view.js page.js)
set(delimiter "sunburst_page")

function(read_asset name variable)
  file(READ "${PAGE_DIR}/${name}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} contains the literal's closing sequence")
  endif()
  set(${variable} "${content}" PARENT_SCOPE)
endfunction()

read_asset(page.html html)
read_asset(page.css css)
set(script "")
set(files "")
foreach(name IN LISTS scripts)
  read_asset(${name} part)
  string(APPEND script "${part}\n")
  string(APPEND files "  if (name == \"${name}\")\n    return R\"${delimiter}(${part})${delimiter}\";\n")
endforeach()

set(source "// Generated from write/page/ by EmbedPage.cmake; edit those files instead.
#include \"write/PageAssets.h\"

namespace sunburst_cli {

std::string_view pageTemplate() {
  return R\"${delimiter}(${html})${delimiter}\";
}

std::string_view pageStyle() {
  return R\"${delimiter}(${css})${delimiter}\";
}

std::string_view pageScript() {
  return R\"${delimiter}(${script})${delimiter}\";
}

std::string_view pageScriptFile(std::string_view name) {
${files}  return {};
}

} // namespace sunburst_cli
")
# Rewrite only on change, so that an unchanged page does not rebuild the command.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
