// dump-assets OUT_DIR: writes the decoded embedded page files, so the page tests serve
// exactly the bytes that the program serves.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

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
    std::error_code error;
    std::filesystem::create_directories(out.parent_path(), error);
    if (error) {
      std::cerr << "dump-assets: cannot create " << out.parent_path() << ": " << error.message() << "\n";
      return 1;
    }
    // A page test served a missing or cut-off file would fail far from the cause.
    std::ofstream file(out, std::ios::binary);
    file << *bytes;
    file.close();
    if (!file) {
      std::cerr << "dump-assets: cannot write " << out << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  return 0;
}
