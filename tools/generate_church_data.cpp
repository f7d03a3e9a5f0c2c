// generate-church-data: writes deterministic church-scale data for benchmarks and trials.
//   generate-church-data [--seed N] [--households N] [--members N] [--pledges N] [--gifts N]
//                        (--db DBPATH | --online FILE)
// --db sets the church up (PIN 246810) in a new database file and fills it; --online writes a
// web-edition backup file of the same size.
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "generate_data.hpp"

namespace {

int usage() {
  std::cerr << "usage: generate-church-data [--seed N] [--households N] [--members N] [--pledges N] [--gifts N] "
               "(--db DBPATH | --online FILE)\n";
  return 2;
}

template <class T>
bool parse_number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  awf::tools::DataSize size;
  std::uint64_t seed = 1;
  std::string db_path;
  std::string online_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const std::string_view value = argv[i + 1];
    bool ok = true;
    if (flag == "--seed")
      ok = parse_number(value, seed);
    else if (flag == "--households")
      ok = parse_number(value, size.households);
    else if (flag == "--members")
      ok = parse_number(value, size.members);
    else if (flag == "--pledges")
      ok = parse_number(value, size.pledges);
    else if (flag == "--gifts")
      ok = parse_number(value, size.gifts);
    else if (flag == "--db")
      db_path = value;
    else if (flag == "--online")
      online_path = value;
    else
      ok = false;
    if (!ok) return usage();
  }
  if (argc % 2 == 0 || db_path.empty() == online_path.empty() || size.members < 1) return usage();

  if (!online_path.empty()) {
    std::ofstream out(online_path, std::ios::binary | std::ios::trunc);
    out << awf::tools::generate_online_backup(size, seed);
    if (!out.flush()) {
      std::cerr << "cannot write " << online_path << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    return 0;
  }
  auto state =
      awf::app::open_app_state(db_path, std::make_shared<awf::core::SystemClock>(), awf::app::ExistingFolder::kKeep);
  if (!state) {
    std::cerr << state.error() << "\n";
    return 1;
  }
  if (const awf::Status s = awf::tools::generate_church_data(**state, size, seed); !s) {
    std::cerr << s.error() << "\n";
    return 1;
  }
  return 0;
}
