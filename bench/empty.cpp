// The smallest program of a build: what starting any process costs, built and linked the same
// way as the program (in the static build, an empty static PIE).

int main() {
  return 0;
}
