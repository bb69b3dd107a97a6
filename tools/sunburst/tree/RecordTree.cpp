// The records -> Hierarchy builder. Ids are resolved through one flat open-addressing table of
// record numbers, each slot keeping 32 bits of its id's hash so that ids are compared only when
// those match (a node-based map spent most of a million-row table's time missing the cache);
// children are gathered into one array by counting (so each keeps the records' order), and the tree
// is walked from its roots with an explicit stack. Records the walk never reaches are exactly those
// on a cycle of parents or below one; the first of them leads, by following parents, to the cycle
// that the message names.
#include "tree/RecordTree.h"

#include "tree/TextTable.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace sunburst_cli {

namespace {

// An id or name quoted in a message, cut short so that a message stays readable.
std::string quoted(std::string_view text) {
  constexpr std::size_t LIMIT = 80;
  if (text.size() <= LIMIT)
    return "'" + std::string(text) + "'";
  std::size_t cut = LIMIT;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut; // whole characters
  return "'" + std::string(text.substr(0, cut)) + "...'";
}

// How many ids of a cycle a message lists before it says how long the cycle is.
constexpr std::size_t CYCLE_IDS_SHOWN = 8;

// The records' ids, found by text: numbers are record indices.
class IdTable {
public:
  explicit IdTable(const std::vector<TreeRecord> &records)
      : records_(records), table_(records.size(), IdOf{&records}) {}

  // Adds record `index` by its id; returns the record that already has that id, or -1.
  int add(int index) {
    const std::string_view id = records_[index].id;
    return table_.add(id, Table::hashOf(id), index);
  }

  // The record whose id is `id`; -1 when none is.
  int find(std::string_view id) const { return table_.find(id); }

private:
  struct IdOf {
    const std::vector<TreeRecord> *records;
    std::string_view operator()(int index) const { return (*records)[index].id; }
  };
  using Table = TextTable<IdOf>;
  const std::vector<TreeRecord> &records_;
  Table table_;
};

} // namespace

RecordTreeBuilder::RecordTreeBuilder(RecordSource source) : source_(std::move(source)) {}

void RecordTreeBuilder::add(TreeRecord record) {
  if (record.origin == 0)
    record.origin = records_.size() + 1;
  if (record.parent && record.parent->empty())
    record.parent.reset();
  records_.push_back(std::move(record));
}

std::string RecordTreeBuilder::place(std::size_t origin) const {
  if (source_.unit == RecordUnit::Line)
    return source_.name + ":" + std::to_string(origin);
  return source_.name + ": record " + std::to_string(origin);
}

std::string RecordTreeBuilder::reference(std::size_t origin) const {
  return (source_.unit == RecordUnit::Line ? "line " : "record ") + std::to_string(origin);
}

// Fills parentOf (-1 for a root) or returns false naming the first record at fault.
bool RecordTreeBuilder::findIds(std::vector<int> &parentOf, std::string &error) const {
  const std::size_t n = records_.size();
  IdTable index(records_);
  for (std::size_t i = 0; i < n; ++i) {
    const TreeRecord &r = records_[i];
    if (r.id.empty()) {
      error = place(r.origin) + ": the record has no id";
      return false;
    }
    const int first = index.add(static_cast<int>(i));
    if (first >= 0) {
      error = place(r.origin) + ": id " + quoted(r.id) + " is given twice (first on " +
              reference(records_[first].origin) + ")";
      return false;
    }
  }
  parentOf.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const TreeRecord &r = records_[i];
    if (!r.parent)
      continue;
    const int found = index.find(*r.parent);
    if (found < 0) {
      error = place(r.origin) + ": the parent " + quoted(*r.parent) + " of id " + quoted(r.id) +
              " is not the id of any record";
      return false;
    }
    parentOf[i] = found;
  }
  return true;
}

// The cycle of parents reached from record `start`, as "a -> b -> a" (each id followed by its
// parent), listed from the cycle's first record in input order, prefixed with its place.
std::string RecordTreeBuilder::describeCycle(const std::vector<int> &parentOf, int start) const {
  std::vector<char> seen(parentOf.size(), 0);
  int at = start;
  while (!seen[at]) {
    seen[at] = 1;
    at = parentOf[at];
  }
  // `at` is on the cycle: collect it once around, then start from its lowest record.
  std::vector<int> cycle{at};
  for (int next = parentOf[at]; next != at; next = parentOf[next])
    cycle.push_back(next);
  std::size_t first = 0;
  for (std::size_t k = 1; k < cycle.size(); ++k)
    if (cycle[k] < cycle[first])
      first = k;
  std::string chain;
  for (std::size_t k = 0; k <= cycle.size() && k <= CYCLE_IDS_SHOWN; ++k) {
    if (k == CYCLE_IDS_SHOWN && k < cycle.size()) {
      chain += " -> ... (" + std::to_string(cycle.size()) + " ids)";
      break;
    }
    if (k > 0)
      chain += " -> ";
    chain += quoted(records_[cycle[(first + k) % cycle.size()]].id);
  }
  const TreeRecord &lead = records_[cycle[first]];
  if (cycle.size() == 1)
    return place(lead.origin) + ": id " + quoted(lead.id) + " is its own parent";
  return place(lead.origin) + ": the parents of ids " + chain +
         " form a cycle (each id is followed by its parent)";
}

bool RecordTreeBuilder::build(const std::string &rootName, Hierarchy &out, RecordTreeReport &report,
                              std::string &error) {
  out.nodes.clear();
  report = RecordTreeReport{};
  const std::size_t n = records_.size();
  report.records = n;
  if (n == 0) {
    error = source_.name + ": the hierarchy has no nodes (no records)";
    return false;
  }
  for (const TreeRecord &r : records_) {
    if (!r.value)
      continue;
    if (!std::isfinite(*r.value) || *r.value < 0) {
      error = place(r.origin) + ": the value of id " + quoted(r.id) +
              (std::isfinite(*r.value) ? " is negative" : " is not a finite number");
      return false;
    }
    report.anyValue = true;
  }
  std::vector<int> parentOf;
  if (!findIds(parentOf, error))
    return false;

  // Children of every record in one array, by counting: childStart[p] .. childStart[p + 1].
  std::vector<int> roots;
  std::vector<std::size_t> childStart(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (parentOf[i] < 0)
      roots.push_back(static_cast<int>(i));
    else
      ++childStart[parentOf[i] + 1];
  }
  for (std::size_t i = 0; i < n; ++i)
    childStart[i + 1] += childStart[i];
  std::vector<int> children(n - roots.size());
  {
    std::vector<std::size_t> fill(childStart.begin(), childStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
      if (parentOf[i] >= 0)
        children[fill[parentOf[i]]++] = static_cast<int>(i);
  }
  if (roots.empty()) {
    error = describeCycle(parentOf, 0) + "; no record is a root";
    return false;
  }

  // Pre-order from the roots; position[i] is record i's node index, -1 until reached.
  report.roots = roots.size();
  report.syntheticRoot = roots.size() > 1;
  const int offset = report.syntheticRoot ? 1 : 0;
  std::vector<int> order;
  order.reserve(n);
  std::vector<int> position(n, -1);
  std::vector<int> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    position[at] = static_cast<int>(order.size()) + offset;
    order.push_back(at);
    for (std::size_t k = childStart[at + 1]; k-- > childStart[at];)
      stack.push_back(children[k]);
  }
  if (order.size() < n) {
    for (std::size_t i = 0; i < n; ++i)
      if (position[i] < 0) {
        error = describeCycle(parentOf, static_cast<int>(i));
        return false;
      }
  }

  out.nodes.resize(n + offset);
  if (report.syntheticRoot) {
    HierarchyNode &root = out.nodes[0];
    root.name = rootName;
    root.children.reserve(roots.size());
    for (int r : roots)
      root.children.push_back(position[r]);
  }
  for (int at : order) {
    TreeRecord &r = records_[at];
    HierarchyNode &node = out.nodes[position[at]];
    node.name = r.name ? std::move(*r.name) : std::move(r.id);
    node.parent = parentOf[at] >= 0 ? position[parentOf[at]] : (report.syntheticRoot ? 0 : -1);
    const std::size_t first = childStart[at], last = childStart[at + 1];
    if (first == last) {
      node.size = r.value ? *r.value : (report.anyValue ? 0.0 : 1.0);
      continue;
    }
    node.size = r.value ? *r.value : 0.0;
    if (node.size > 0)
      ++report.innerValues;
    node.children.reserve(last - first);
    for (std::size_t k = first; k < last; ++k)
      node.children.push_back(position[children[k]]);
  }
  records_.clear();
  records_.shrink_to_fit();
  return true;
}

} // namespace sunburst_cli
