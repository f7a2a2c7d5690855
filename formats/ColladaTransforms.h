// The transforms and instances with which a COLLADA document places its geometry, found
// in its text. The import helper checks them before the library reads the document;
// the program's own reader, which reads neither, looks for them before it opens one.
#pragma once

#include <string>

// Checks the transforms of every scene node, its own translate (3 numbers), rotate (4),
// scale (3), matrix (16) and lookat (9) children: their text as XML gives it must hold
// the count their kind takes, each word a number as the library reads it (a comma
// before a digit is a decimal point) that a model's floats hold, and all of it in the
// one piece of text the library reads; a skew is not read. False with the refusal for the user.
// The library scales a shape by a rotate's axis: an axis longer or shorter than 1 is
// written as its unit axis, and a zero axis, about which nothing turns, as no turn
// (*rewritten true when the text was changed).
bool CheckColladaTransforms(std::string* text, std::string* refusal, bool* rewritten);

// What places the document's geometry beyond its bare triangles, named for the user
// (the translate of node "n"): a transform that is not the identity (or that the check
// above refuses), an instance_node or instance_controller, a geometry instanced twice.
// Empty when nothing does.
std::string ColladaPlacement(const std::string& text);
