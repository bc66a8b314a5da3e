#include "lib/startup.hpp"

int main() {
  tumblora::run();
}
