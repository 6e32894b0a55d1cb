// Build step: writes the udev rule file for every supported interface, given the output path.

#include "installer/UdevRules.h"
#include "shell/DeviceTables.h"

#include <cstdio>
#include <span>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  const std::string text = BuildUdevRules(std::span(HidInterfaceTable, HidInterfaceTableCount));
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "%s: could not be written\n", argv[1]);
    return 1;
  }
  return 0;
}
