// The chessboard photographs live with the sample-data generator, which ships them.
#pragma once

#include "tools/SyntheticChessboard.h"
