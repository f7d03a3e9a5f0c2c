// libFuzzer target: arbitrary command names and arguments through the command bridge, on one
// church database in a temporary folder opened once.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "bridge/dispatch.hpp"
#include "dispatch_input.hpp"

namespace {

// The run's database, removed with its folder when the run ends.
struct FuzzDatabase {
  std::filesystem::path dir;
  std::unique_ptr<awf::AppState> state;
  ~FuzzDatabase() {
    state.reset();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};
FuzzDatabase g_db;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (std::filesystem::temp_directory_path() / "awf-dispatch-fuzz-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  g_db.dir = dir;
  auto state = awf::app::open_app_state(std::filesystem::path(dir) / "church.sqlite",
                                        std::make_shared<awf::core::SystemClock>());
  if (!state) {
    std::cerr << state.error() << "\n";
    std::abort();
  }
  g_db.state = std::move(state).value();
  // A configured church, so that the giving commands get past the profile check.
  (void)awf::answer_request(*g_db.state, "setup_church", {{"name", "Fuzz Chapel"}, {"admin_pin", "123456"}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  awf::fuzz::run_dispatch_input(*g_db.state, data, size);
  return 0;
}
