#include <cstdio>

int main() {
  std::printf("ORVANE SCANNER: the main window is not built yet.\n");
  return 0;
}
