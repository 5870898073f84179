#include <cstdio>

int main() {
  std::fputs("tarvelin-cli: not built yet\n", stderr);
  return 2;
}
