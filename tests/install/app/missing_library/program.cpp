// A program that needs a shared library no install carries: it ends before its main runs, as a
// new version built against a library the user's system lacks would.
int missing_library_answer();

int main() {
  return missing_library_answer() == 42 ? 0 : 1;
}
