#include <iostream>

#include "ctl/commands.h"

int main(int argc, char** argv) {
  try {
    return vantrel::ctl::RunVantrelctl({argv + 1, argv + argc}, std::cin, std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::cerr << "vantrelctl: " << error.what() << "\n";
  }
  return vantrel::ctl::kFailure;
}
