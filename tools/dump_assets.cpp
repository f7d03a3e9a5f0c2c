// dump-assets OUT_DIR: writes the decoded embedded page files, so the page tests serve
// exactly the bytes that the program serves.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "shell/asset_table.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dump-assets OUT_DIR\n";
    return 2;
  }
  for (const auto& asset : awf::shell::embedded_assets()) {
    const auto bytes = awf::shell::decode_asset(asset);
    if (!bytes) {
      std::cerr << "dump-assets: cannot decode " << asset.path << "\n";
      return 1;
    }
    const std::filesystem::path out = std::filesystem::path(argv[1]) / asset.path;
    std::filesystem::create_directories(out.parent_path());
    std::ofstream(out, std::ios::binary) << *bytes;
  }
  return 0;
}
