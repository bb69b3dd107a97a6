// The top table: the largest nodes are taken from a priority queue that starts at the root and
// receives each taken node's children, so what is taken is always a connected top of the tree.
#include "write/TopTable.h"

#include <algorithm>
#include <cstdio>
#include <queue>
#include <utility>
#include <vector>

namespace sunburst_cli {

namespace {

std::string escaped(const std::string &name) {
  std::string text;
  for (unsigned char c : name) {
    if (c == '\n')
      text += "\\n";
    else if (c == '\t')
      text += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else
      text += static_cast<char>(c);
  }
  return text;
}

} // namespace

std::string topTable(const Hierarchy &tree, int count, SizeUnit unit) {
  if (tree.empty() || count <= 0)
    return std::string();
  const std::vector<double> sums = tree.subtreeSizes();
  // Larger first; of equal sizes the smaller index (earlier in the input).
  const auto smaller = [&](int a, int b) { return sums[a] != sums[b] ? sums[a] < sums[b] : a > b; };
  std::priority_queue<int, std::vector<int>, decltype(smaller)> queue(smaller);
  queue.push(0);
  std::vector<char> taken(tree.nodes.size(), 0);
  for (int left = count; left > 0 && !queue.empty(); --left) {
    const int at = queue.top();
    queue.pop();
    taken[at] = 1;
    for (int c : tree.nodes[at].children)
      queue.push(c);
  }

  // Pre-order over the taken nodes, siblings largest first, with each one's depth.
  std::vector<std::pair<int, int>> lines; // node, depth
  std::vector<std::pair<int, int>> stack{{0, 0}};
  while (!stack.empty()) {
    const auto [at, depth] = stack.back();
    stack.pop_back();
    lines.emplace_back(at, depth);
    std::vector<int> kids;
    for (int c : tree.nodes[at].children)
      if (taken[c])
        kids.push_back(c);
    std::sort(kids.begin(), kids.end(), [&](int a, int b) { return smaller(b, a); });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      stack.emplace_back(*it, depth + 1);
  }

  std::vector<std::string> sizes, shares;
  std::size_t sizeWidth = 0, shareWidth = 0;
  for (const auto &[at, depth] : lines) {
    sizes.push_back(formatSize(sums[at], unit));
    shares.push_back(formatShare(sums[at], sums[0]));
    if (shares.back().empty())
      shares.back() = "-";
    sizeWidth = std::max(sizeWidth, sizes.back().size());
    shareWidth = std::max(shareWidth, shares.back().size());
  }
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    text += std::string(sizeWidth - sizes[k].size(), ' ') + sizes[k] + "  ";
    text += std::string(shareWidth - shares[k].size(), ' ') + shares[k] + "  ";
    text += std::string(2 * static_cast<std::size_t>(lines[k].second), ' ');
    text += escaped(tree.nodes[lines[k].first].name) + '\n';
  }
  return text;
}

} // namespace sunburst_cli
