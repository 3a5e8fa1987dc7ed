#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// How the facets of an ASCII STL solid end.
enum class FacetsEnd {
    // At an "endsolid" line where a facet would begin.
    Solid,
    // With the text, inside the solid.
    Text,
    // At a line of a facet that should be a vertex line and is not.
    NoVertex,
    // At a vertex line that does not give three numbers.
    BadVertex,
};

struct AsciiFacets
{
    FacetsEnd end = FacetsEnd::Text;
    // The whole facets read before the end.
    size_t facets = 0;
    // With an "endsolid" end, the length of the text up to and including that line.
    size_t length = 0;
};

// Reads the facets of an ASCII STL solid from the text that follows its header lines. Blank
// lines carry nothing; every facet takes seven lines, of which the third to fifth are its
// vertex lines (in any letter case) and the others are only counted. The corners go to the
// list in the region's turn: a facet's vertices a, b, c as the triangle (a, c, b). Large texts
// are parsed in pieces side by side, with the result of reading them line after line.
AsciiFacets readAsciiFacets(std::string_view text, std::vector<float>& corners);
