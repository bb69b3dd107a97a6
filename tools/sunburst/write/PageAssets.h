// The interactive page's own files (HTML skeleton, style sheet, script), built into the
// command from write/page/ so that a written page needs nothing from outside.
#pragma once

#include <string_view>

namespace sunburst_cli {

// The page's HTML with the placeholders @@TITLE@@, @@THEME@@, @@STYLE@@, @@CONFIG@@,
// @@DATA@@ and @@SCRIPT@@.
std::string_view pageTemplate();
// The style sheet.
std::string_view pageStyle();
// The script: every page/*.js file in the order they build on each other.
std::string_view pageScript();
// One of the script's files by name ("numbers.js", "tree.js", ...), for running parts of it
// alone; empty for an unknown name.
std::string_view pageScriptFile(std::string_view name);

} // namespace sunburst_cli
