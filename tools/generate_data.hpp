#pragma once
// Deterministic church-scale data for the benchmarks, the fuzz seeds and the crash trials.
// The same seed always gives the same rows and the same file bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "core/result.hpp"

namespace awf::tools {

struct DataSize {
  int households = 3000;
  int members = 10000;
  int pledges = 1000;
  int gifts = 100000;
};

inline constexpr const char* kGeneratedPin = "246810";

// Sets the church up through setup_church (PIN kGeneratedPin) and then writes households,
// members, two extra funds, pledges and gifts, each gift with its CREATE audit row (and a VOID
// row for the few voided gifts), in one transaction. Expects a freshly opened, empty database.
Status generate_church_data(AppState& state, const DataSize& size, std::uint64_t seed);

// A web-edition backup file holding that many households, people, pledges and gifts (the gifts
// spread over dated batches of up to 100).
std::string generate_online_backup(const DataSize& size, std::uint64_t seed);

}  // namespace awf::tools
