// What a picture file holds, told by its first bytes as OpenCV tells its decoders apart: the
// picture reader hands a file only to the decoder of a kind the program reads, since OpenCV picks
// its decoder by content, not name, and some of the others end the process on a bad file.
#pragma once

#include <string>

// Pnm: PBM, PGM, PPM and PAM.
enum class PictureKind { Jpeg, Png, Tiff, Jp2, J2k, Bmp, Pnm, SunRaster, Other };

// The kind of the file at path (Other where it cannot be read). For Other, *held (when given)
// names what the file holds where its first bytes say so ("a DICOM data set"), else is emptied.
PictureKind KindOfPicture(const std::string& path, std::string* held = nullptr);

// The refusal of a file whose first bytes are those of what it holds, not of a kind the program reads.
std::string NotAPictureReadText(const std::string& held);
