// The sysop tool's entry: everything is in players_tool().
#include "sysop/players_tool.h"

int main(int argc, char** argv) { return vantrellis::players_tool(argc, argv); }
