// Stand-in for the game program on a desktop: shows that the hand-over arrived.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("quorvan.gam: the game would start here (%d argument%s: %s)\n", argc,
              argc == 1 ? "" : "s", argc > 0 ? argv[0] : "");
  return 0;
}
