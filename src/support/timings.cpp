/*
 * Holds the process's one mutable Timings, built on first use.
 */
#include "support/timings.hpp"

namespace tumblora {

Timings& timings() {
  static Timings values;
  return values;
}

}  // namespace tumblora
