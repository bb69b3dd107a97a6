// Parameter declarations and the HTML help the host stores for each.
#include "WithParameter.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace kel {

namespace {

// Builds a parameter list in which each entry carries its help as a full HTML page. addDescription
// ignores a name that find already knows; otherwise it has the page generated and stores it with
// the other fields. The generator returns help that is already a page untouched, and otherwise
// wraps it under a table of type, default, values and direction, leaving out the default and
// values rows when their text is empty.
const char HTML_DOCUMENT_START[] = "<!DOCTYPE html>";

// Text made safe to stand inside an HTML element.
std::string escapeHtml(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersands added here are not escaped again. Text that already
  // holds entities is escaped once more: "&lt;" becomes "&amp;lt;".
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// The readable name of a type from its run-time type-information name.
std::string readableTypeName(const std::string &typeName) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. "i" gives
  // "int"; a name it cannot demangle gives null and a non-zero status, and is then returned as it
  // came.
  std::unique_ptr<char, void (*)(void *)> demangled(
      abi::__cxa_demangle(typeName.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : typeName;
}

const char *directionText(ParameterDirection direction) {
  switch (direction) {
  case IN_PARAM:
    return "input";
  case OUT_PARAM:
    return "output";
  case INOUT_PARAM:
    return "input/output";
  }
  return "unknown";
}

// Only the value is escaped; the label goes in as it is, so it must be valid HTML text.
void addRow(std::string &html, const char *label, const std::string &value) {
  html += "<tr><td><b>";
  html += label;
  html += "</b></td><td>";
  html += escapeHtml(value);
  html += "</td></tr>";
}

} // namespace

std::string ParameterDescriptionList::generateParameterHTMLDocumentation(
    const std::string &name, const std::string &help, const std::string &typeName,
    const std::string &defaultValue, const std::string &valuesHelp,
    ParameterDirection direction) const {
  // The - 1 leaves out the array's terminating null, so exactly 15 characters are compared, case
  // included. Shorter or empty help simply compares unequal.
  if (help.compare(0, sizeof HTML_DOCUMENT_START - 1, HTML_DOCUMENT_START) == 0)
    return help;
  std::string html = HTML_DOCUMENT_START;
  html += "<html><head><title>";
  html += escapeHtml(name);
  html += "</title></head><body><table>";
  addRow(html, "type", readableTypeName(typeName));
  if (!defaultValue.empty())
    addRow(html, "default", defaultValue);
  if (!valuesHelp.empty())
    addRow(html, "values", valuesHelp);
  addRow(html, "direction", directionText(direction));
  html += "</table>";
  // Help is HTML already: it goes in as it is.
  if (!help.empty())
    html += "<p>" + help + "</p>";
  html += "</body></html>";
  return html;
}

const ParameterDescription *ParameterDescriptionList::find(const std::string &name) const {
  for (const auto &p : parameters_)
    if (p.name == name)
      return &p;
  return nullptr;
}

void ParameterDescriptionList::addDescription(const std::string &name, const std::string &typeName,
                                              const std::string &help,
                                              const std::string &defaultText, bool required,
                                              ParameterDirection direction,
                                              const std::string &valuesHelp) {
  if (find(name) != nullptr)
    return; // the first declaration wins
  // The type name is stored as passed; its readable form appears only in the generated page.
  parameters_.push_back(ParameterDescription{
      name, typeName,
      generateParameterHTMLDocumentation(name, help, typeName, defaultText, valuesHelp, direction),
      defaultText, required, direction});
}

} // namespace kel
