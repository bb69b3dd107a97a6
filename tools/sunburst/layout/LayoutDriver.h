// Laying a hierarchy out with the SunBurst plug-in exactly as the host framework drives it:
// build a graph, load the plug-in module through the registry, create "SunBurst" by name,
// pass the parameters in a data set, check, run, and read the six result properties back.
#pragma once

#include "tree/CompactHierarchy.h"
#include "tree/Hierarchy.h"

#include "host/Element.h"
#include "host/Graph.h"
#include "properties/Properties.h"
#include "properties/VectorProperties.h"

#include <memory>
#include <string>
#include <vector>

namespace sunburst_cli {

// How the layout is run.
struct LayoutOptions {
  // Pass the hierarchy's sizes as "Leaf size"; otherwise the plug-in counts leaves.
  bool useLeafSize = true;
  // The "Real surface" parameter.
  bool realSurface = true;
  // Give the graph its labels before layOut returns; a caller that reads the names only from
  // the hierarchy leaves them out (labelGraph adds them later when wanted).
  bool labels = true;
  // Keep only what a picture reads: keepPictureResults before the pages left free by the run
  // go back to the system, no labels, and no METRIC_PROPERTY once the subtree sizes are read.
  bool pictureOnly = false;
  // The plug-in module to load; empty: the installed one beside the command, else the one of
  // the build tree, else the one in kel::defaultPluginFolder().
  std::string pluginPath;
};

// A hierarchy with its graph and the plug-in's results. The six property pointers belong to
// `graph` and stay valid as long as it lives.
struct LaidOutTree {
  CompactHierarchy hierarchy; // the laid-out hierarchy, in the form the stages after it read
  std::unique_ptr<kel::Graph> graph;
  std::vector<kel::node> nodeOf; // hierarchy index -> graph node
  kel::CoordVectorProperty *polygons = nullptr;
  kel::CoordVectorProperty *labelPaths = nullptr;
  kel::DoubleVectorProperty *labelSizes = nullptr;
  kel::LayoutProperty *layout = nullptr;
  kel::SizeProperty *sizes = nullptr;
  kel::IntegerProperty *shapes = nullptr;
  std::vector<double> subtreeSizes; // per hierarchy index
  // What the host or the plug-in said during a layout that succeeded (warnings such as a
  // plug-in registered twice), one line each, without the speaker's prefix.
  std::vector<std::string> notes;

  // Whether layOut filled this tree: a hierarchy, its nodes and all six results. The writers
  // refuse a tree that is not.
  bool isLaidOut() const;
};

// The names of the two properties layOut gives the graph besides the plug-in's results.
inline constexpr const char *LABEL_PROPERTY = "viewLabel";
inline constexpr const char *METRIC_PROPERTY = "viewMetric";

// The graph that layOut hands the plug-in, before the run.
struct GraphForLayout {
  std::unique_ptr<kel::Graph> graph;
  std::vector<kel::node> nodeOf;         // hierarchy index -> graph node
  std::vector<double> subtreeSizes;      // per hierarchy index
  kel::DoubleProperty *metric = nullptr; // METRIC_PROPERTY, owned by the graph
};

// Makes sure a "SunBurst" plug-in is registered, loading the module that `pluginPath` names
// (or the default one, as LayoutOptions::pluginPath says). False with a one-line reason.
bool ensureSunBurstPlugin(const std::string &pluginPath, std::string &error);

// The graph of `hierarchy`: one node per hierarchy node, created in the hierarchy's
// depth-first pre-order (then any node out of the root's reach), an edge parent -> child per
// child in order, and node sizes in the double property METRIC_PROPERTY (leaves their size,
// inner nodes their subtree's).
GraphForLayout buildGraph(const Hierarchy &hierarchy);

// Gives the graph of a laid-out tree its labels, the hierarchy's names in the string property
// LABEL_PROPERTY.
void labelGraph(LaidOutTree &tree);

// Lays `hierarchy` out into `out`: builds its graph (buildGraph), turns the hierarchy into its
// compact form (before the run, when the most is held), runs the plug-in on the graph,
// labels the graph (labelGraph, unless options.labels is false) and collects the six results
// (those keepPictureResults keeps when options.pictureOnly is set). The subtree sizes wait in
// the metric property while the plug-in runs. False
// with a one-line reason when the hierarchy is empty, the plug-in cannot be loaded, or the plug-in
// refuses or fails; `out` is then left empty. What the host and the plug-in write on their message
// streams or standard output meanwhile is captured: it ends the reason of a failure, or goes to
// out.notes.
bool layOut(Hierarchy hierarchy, const LayoutOptions &options, LaidOutTree &out,
            std::string &error);

// Deletes from the graph of a laid-out tree the plug-in's results that no picture reads: the
// label sizes, positions, sizes and shapes, and the labels if it has them. Their pointers
// become null, so the tree no longer isLaidOut() and the table and the page refuse it, while
// buildPicture draws it as before from the outlines and the label paths.
void keepPictureResults(LaidOutTree &tree);

// Frees the graph of a laid-out tree with every result in it, and the index map into it; the
// hierarchy and the subtree sizes stay. The tree no longer isLaidOut().
void freeGraph(LaidOutTree &tree);

} // namespace sunburst_cli
