#pragma once

#include <string>

// The private home folder of this test process (removed at exit).
const std::string& TestHome();
// Its data folder: $HOME/Documents/ORVANE SCANNER/ (exists, empty at start).
std::string TestDataFolder();
// A path inside the private home.
std::string TestTempFile(const std::string& name);
