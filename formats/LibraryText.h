// The text of a file the library reads as text, as it is handed to it: a writer's forms that the
// library would refuse or misread are undone first (a UTF-8 byte-order mark, zeros that end the
// text losing nothing, XML in UTF-16 or UTF-32), and what cannot be read is refused in words that
// say what the file is (other text in UTF-16 or UTF-32, zeros where text was lost).
#pragma once

#include <assimp/scene.h>

#include <string>

#include "formats/TextZeros.h"

struct LibraryText {
  bool isText = false;  // the library reads the file as text (no binary form of its format)
  bool changed = false;  // bytes is what the library is to read in place of the file
  bool held = false;     // bytes holds the text (changed, or wanted whole by the checks)
  std::string bytes;
  std::string zerosNote;  // zeros that end the text, passed over (TextZerosNote); empty when none
};

// The library's XML formats (COLLADA, XGL, Ogre XML, Irrlicht), read in any encoding XML allows.
bool IsLibraryXmlFormat(const char* path);
// "it is UTF-16 text, which the library does not read in this format (...)".
std::string LibraryWideTextRefusal(TextUnits units);

// Wide text as UTF-8, its byte-order mark left out and an XML declaration's encoding made UTF-8.
std::string Utf8OfWideText(const std::string& bytes, TextUnits units);

// Looks at the file at path as the library would read it; wantWhole asks for its text in bytes
// (the checks read it). False with *refusal ("it holds ... zero bytes ...", "it is UTF-16 text ...").
bool PrepareLibraryText(const char* path, bool wantWhole, LibraryText* text, std::string* refusal);

// The library's import of path with the file's own bytes replaced by text (every other file it
// opens, a material library or a mesh a scene names, read from the disk beside path).
const aiScene* ImportLibraryText(const char* path, const std::string& text, unsigned flags);
