// Checks of text formats that Assimp reads without a word where a number is missing or is a
// word: it takes 0 (or a default) for it and shows a point the file never gave. The import
// helper runs them before the library reads such a file.
#pragma once

#include <string>

// Classic NFF: every point of a polygon (p: x y z; pp: and a normal; tpp: and u v) and every
// shape (s, dod, oct, tet, hex: a centre and a radius; c: two lines of a centre and a radius)
// holds its numbers, and the file does not end in a material (f), where a file cut short ends.
// A Sense8 file (which begins "nff") is left to the library. False with the refusal for the user.
bool CheckNffRecords(const std::string& text, std::string* refusal);

// Ogre XML meshes: every number a vertex holds (its position's, normal's, tangent's, binormal's
// and texture coordinates' attributes) is one number as a whole, not a word the library reads
// as 0 or a number followed by a word. False with the refusal for the user.
bool CheckOgreXmlVertices(const std::string& text, std::string* refusal);
