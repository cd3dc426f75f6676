// The intro of QUORVAN: everything happens in run_intro.
#include "app/intro.h"

int main() { return run_intro(); }
