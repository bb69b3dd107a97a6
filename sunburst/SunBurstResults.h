// The names under which the SunBurst algorithm leaves its results on the graph, and the
// smallest weight it gives a leaf: facts that the plug-in, the programs that read its results
// and the tests share.
#pragma once

// Per node, the sector outline: a closed polygon (vector of Coord).
inline constexpr const char *POLYGON_PROPERTY = "viewPolygonCoords";
// Per node, the path a label follows (vector of Coord); may belong to an ancestor graph.
inline constexpr const char *LABEL_PATH_PROPERTY = "viewLabelPaths";
// Per node, one label size per point of the label path (vector of double); may belong to an
// ancestor graph.
inline constexpr const char *LABEL_SIZES_PROPERTY = "viewLabelPathsSize";
// Per node, the centre of the outline's bounding box (layout property).
inline constexpr const char *LAYOUT_PROPERTY = "viewLayout";
// Per node, the extents of the outline's bounding box (size property).
inline constexpr const char *SIZE_PROPERTY = "viewSize";
// Per node, the shape number of a complex polygon (integer property).
inline constexpr const char *SHAPE_PROPERTY = "viewShape";

// The six, in the order above.
inline constexpr const char *RESULT_PROPERTIES[] = {POLYGON_PROPERTY,     LABEL_PATH_PROPERTY,
                                                    LABEL_SIZES_PROPERTY, LAYOUT_PROPERTY,
                                                    SIZE_PROPERTY,        SHAPE_PROPERTY};

// The weight of a leaf without a size, and the least weight of any leaf.
inline constexpr double MIN_LEAF_WEIGHT = 0.00001;
