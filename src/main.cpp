#include <cstdio>

int main() {
  std::fputs("Tumblora: the desktop application is not assembled in this build yet.\n", stderr);
  return 1;
}
