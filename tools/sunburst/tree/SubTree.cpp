// The sub-tree at a path: found by walking names from the root, then copied out in pre-order
// with its indices renumbered from 0.
#include "tree/SubTree.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace sunburst_cli {

namespace {

// How many of a node's children a message lists.
constexpr std::size_t CHILDREN_SHOWN = 5;

std::vector<std::string> components(const std::string &path, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t stop = path.find(separator, start);
    if (stop == std::string::npos)
      stop = path.size();
    std::string part = path.substr(start, stop - start);
    start = stop + 1;
    if (!part.empty() && part != ".")
      parts.push_back(std::move(part));
  }
  return parts;
}

int childNamed(const Hierarchy &tree, int at, const std::string &name) {
  for (int c : tree.nodes[at].children)
    if (tree.nodes[c].name == name)
      return c;
  return -1;
}

// The node at parts[from..] below `at`; -1 with the depth reached in `missing` otherwise.
int follow(const Hierarchy &tree, int at, const std::vector<std::string> &parts, std::size_t from,
           std::size_t &missing) {
  for (std::size_t k = from; k < parts.size(); ++k) {
    const int next = childNamed(tree, at, parts[k]);
    if (next < 0) {
      missing = k;
      return -1;
    }
    at = next;
  }
  return at;
}

std::string joined(const std::vector<std::string> &parts, std::size_t from, std::size_t to,
                   char separator) {
  std::string text;
  for (std::size_t k = from; k < to; ++k) {
    if (k > from)
      text += separator;
    text += parts[k];
  }
  return text;
}

// The walk of parts[from..] from the root stopped at parts[missing].
std::string notFound(const Hierarchy &tree, const std::string &path,
                     const std::vector<std::string> &parts, std::size_t from, std::size_t missing,
                     char separator) {
  // The node where the walk stopped, found again to list what it holds.
  int at = 0;
  for (std::size_t k = from; k < missing; ++k)
    at = childNamed(tree, at, parts[k]);
  const std::string where = missing == from ? "the root '" + tree.nodes[0].name + "'"
                                            : "'" + joined(parts, from, missing, separator) + "'";
  std::string text = "--root '" + path + "': " + where + " has no child '" + parts[missing] + "'";
  // A path written with the other input kinds' separator ('a/b' for folded stacks) says how
  // this input writes it.
  const char other = separator == ';' ? '/' : ';';
  const std::string hint =
      parts[missing].find(other) == std::string::npos
          ? ""
          : std::string("; this input's paths are written a") + separator + "b" + separator + "c";
  const std::vector<int> &kids = tree.nodes[at].children;
  if (kids.empty())
    return text + " (it has no children)" + hint;
  text += " (it has ";
  for (std::size_t k = 0; k < kids.size() && k < CHILDREN_SHOWN; ++k)
    text += (k > 0 ? ", '" : "'") + tree.nodes[kids[k]].name + "'";
  if (kids.size() > CHILDREN_SHOWN)
    text += " and " + std::to_string(kids.size() - CHILDREN_SHOWN) + " more";
  return text + ")" + hint;
}

} // namespace

bool selectSubtree(Hierarchy &tree, const std::string &path, char separator, std::string &error) {
  if (tree.empty())
    return true;
  const std::vector<std::string> parts = components(path, separator);
  std::size_t missing = 0;
  int at = follow(tree, 0, parts, 0, missing);
  if (at < 0) {
    const std::vector<std::string> rootParts = components(tree.nodes[0].name, separator);
    bool underRoot = !rootParts.empty() && rootParts.size() <= parts.size();
    for (std::size_t k = 0; underRoot && k < rootParts.size(); ++k)
      underRoot = parts[k] == rootParts[k];
    std::size_t missingBelowRoot = 0;
    if (underRoot)
      at = follow(tree, 0, parts, rootParts.size(), missingBelowRoot);
    if (at < 0) {
      error = underRoot ? notFound(tree, path, parts, rootParts.size(), missingBelowRoot, separator)
                        : notFound(tree, path, parts, 0, missing, separator);
      return false;
    }
  }
  if (at == 0)
    return true;
  const std::vector<int> order = tree.preOrder(at);
  std::vector<int> renumbered(tree.nodes.size(), -1);
  for (std::size_t k = 0; k < order.size(); ++k)
    renumbered[order[k]] = static_cast<int>(k);
  Hierarchy sub;
  sub.nodes.resize(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    HierarchyNode &from = tree.nodes[order[k]];
    HierarchyNode &to = sub.nodes[k];
    to.name = std::move(from.name);
    to.size = from.size;
    to.parent = k == 0 ? -1 : renumbered[from.parent];
    to.children = std::move(from.children);
    for (int &c : to.children)
      c = renumbered[c];
  }
  tree = std::move(sub);
  return true;
}

} // namespace sunburst_cli
