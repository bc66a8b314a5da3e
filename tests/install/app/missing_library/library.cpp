// A shared library the program beside it needs and that is never installed with it.
int missing_library_answer() {
  return 42;
}
