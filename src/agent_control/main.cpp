// Entry point of kesu-agent.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr, "kesu-agent: no mode available yet\n");
  return 2;
}
