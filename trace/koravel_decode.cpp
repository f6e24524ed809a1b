// koravel-decode [--geometry-from FILE] TRACE: which digits a recorded run dialled.
#include <iostream>
#include <string>
#include <vector>

#include "trace/DecodeCommand.h"

int main(int argc, char** argv) {
  return koravel::trace::decodeCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                       std::cerr);
}
