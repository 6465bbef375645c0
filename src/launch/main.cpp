// The node launcher's entry: everything is in launch().
#include "launch/launcher.h"

int main(int argc, char** argv) { return vantrellis::launch(argc, argv); }
