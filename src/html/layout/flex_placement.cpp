// The flex layout's main and cross sizes, the placement of the items and the
// container's own size; the items and lines are in flex_items.cpp.
