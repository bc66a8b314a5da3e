#include <cstdio>

int main() {
  std::fputs("engine stand-in: not yet able to connect\n", stderr);
  return 1;
}
