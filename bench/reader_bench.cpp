// The import's reading of a large plain backup document: a church with thousands of members and
// a hundred thousand gifts, in the exported pretty layout. Reports bytes per second for text and
// for bytes (a decrypted plaintext, checked as UTF-8 too).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "backup/import_check.hpp"

namespace {

// Row counts per table; contributions also sets the audit row count. Households, members, funds
// and pledges are used as modulo divisors for foreign ids, so none may be zero while rows refer to
// them.
struct Sizes {
  int households = 2000;
  int members = 5000;
  int funds = 12;
  int pledges = 3000;
  int contributions = 100000;
};

using Member = std::pair<const char*, std::string>;

// Appends one row object at the exported indentation (rows at 6 spaces, their members at 8).
template <class... Members>
void row(std::string& out, bool first, const Members&... members) {
  // The first row gets no leading comma; each row starts on a new line at 6 spaces.
  out += first ? "\n      {" : ",\n      {";
  bool first_member = true;
  // Values are appended raw, so callers pass already-quoted strings or bare JSON literals such as
  // null, true or numbers.
  auto member = [&](const Member& m) {
    out += first_member ? "\n        \"" : ",\n        \"";
    first_member = false;
    out += m.first;
    out += "\": ";
    out += m.second;
  };
  (member(members), ...);
  out += "\n      }";
}

// Adds quotes without escaping; callers escape beforehand, as the household name does with \\\" to
// yield \" in the document.
std::string in_quotes(std::string_view s) { return fmt::format("\"{}\"", s); }
// A kind prefix, a 7-digit zero-padded number and a fixed tail; id("m", 42) gives
// "m0000042-0000-4000-8000-000000000000" with quotes.
std::string id(const char* kind, int n) {
  return in_quotes(fmt::format("{}{:07d}-0000-4000-8000-000000000000", kind, n));
}

std::string build_document(const Sizes& s) {
  // One timestamp serves every created, updated and voided field.
  const std::string ts = in_quotes("2026-03-01T10:00:00.123456+00:00");
  std::string out = "{\n  \"format\": \"amberwickfold-desktop-backup\",\n  \"version\": 1,\n  \"exported_at\": " + ts +
                    ",\n  \"church_name\": \"St. Ren\xC3\xA9\",\n  \"checksum_sha256\": \"" + std::string(64, 'a') +
                    "\",\n  \"data\": {";
  // Writes the key and its array; an empty list closes as [] on the same line, otherwise the
  // bracket sits on its own line at 4 spaces. Only the final list passes last=true to omit the
  // trailing comma.
  auto list = [&](const char* key, int count, auto&& write_row, bool last = false) {
    out += fmt::format("\n    \"{}\": [", key);
    for (int i = 0; i < count; ++i) write_row(i);
    out += count == 0 ? "]" : "\n    ]";
    if (!last) out += ",";
  };
  const std::string null = "null";
  list("households", s.households, [&](int i) {
    row(out, i == 0, Member{"id", id("h", i)}, Member{"name", in_quotes(fmt::format("Household \\\"{}\\\"", i))},
        Member{"created_at", ts}, Member{"updated_at", ts});
  });
  list("members", s.members, [&](int i) {
    // Every third member (i % 3 == 0) has no household; others refer to household i % households,
    // so member 4 points at h0000004.
    row(out, i == 0, Member{"id", id("m", i)}, Member{"household_id", i % 3 ? id("h", i % s.households) : null},
        Member{"first_name", in_quotes("Zo\xC3\xAB")}, Member{"last_name", in_quotes(fmt::format("Member{}", i))},
        Member{"email", i % 2 ? in_quotes("member@example.org") : null}, Member{"phone", null},
        Member{"active", i % 7 ? "true" : "false"}, Member{"created_at", ts}, Member{"updated_at", ts});
  });
  list("funds", s.funds, [&](int i) {
    row(out, i == 0, Member{"id", id("f", i)}, Member{"name", in_quotes(fmt::format("Fund {}", i))},
        Member{"sort_order", std::to_string(i * 10)});
  });
  list("pledges", s.pledges, [&](int i) {
    row(out, i == 0, Member{"id", id("p", i)}, Member{"member_id", id("m", i % s.members)},
        Member{"fund_id", id("f", i % s.funds)}, Member{"label", in_quotes("2026 pledge")},
        Member{"target_cents", std::to_string(120000 + i)}, Member{"start_date", in_quotes("2026-01-01")},
        Member{"end_date", i % 2 ? in_quotes("2026-12-31") : null}, Member{"created_at", ts}, Member{"updated_at", ts});
  });
  list("contributions", s.contributions, [&](int i) {
    // Every 50th gift is voided and fills voided_at and void_reason; pledge_id is set only on
    // every 5th gift and memo, with JSON escapes for newline and tab, on every 4th.
    const bool voided = i % 50 == 0;
    row(out, i == 0, Member{"id", id("g", i)}, Member{"member_id", id("m", i % s.members)},
        Member{"fund_id", id("f", i % s.funds)}, Member{"pledge_id", i % 5 ? null : id("p", i % s.pledges)},
        Member{"amount_cents", std::to_string(2500 + i % 10000)}, Member{"gift_date", in_quotes("2026-02-14")},
        Member{"method", in_quotes("CHECK")}, Member{"memo", i % 4 ? null : in_quotes("In memory of\\n\\tA. Smith")},
        Member{"status", in_quotes(voided ? "VOIDED" : "POSTED")}, Member{"voided_at", voided ? ts : null},
        Member{"void_reason", voided ? in_quotes("Duplicate") : null}, Member{"created_at", ts},
        Member{"updated_at", ts});
  });
  // One audit row per contribution, written as the last list. detail_json holds a JSON object as
  // string text: braces are doubled for fmt and the inner quotes escaped for the outer JSON.
  list(
      "contribution_audit", s.contributions,
      [&](int i) {
        row(out, i == 0, Member{"id", id("a", i)}, Member{"contribution_id", id("g", i)},
            Member{"action", in_quotes("CREATE")}, Member{"actor", in_quotes("admin")},
            Member{"detail_json",
                   in_quotes(fmt::format(R"({{\"amount_cents\":{},\"gift_date\":\"2026-02-14\"}})", 2500 + i % 10000))},
            Member{"created_at", ts});
      },
      true);
  // Closes the data object, then the root object.
  out += "\n  }\n}";
  return out;
}

const std::string& document() {
  // Built once on the first call and shared by both document benchmarks, so building never falls
  // inside a timed loop.
  static const std::string text = build_document(Sizes{});
  return text;
}

void run(benchmark::State& state, const std::string& text, awf::json::InputKind kind) {
  for (auto _ : state) {
    // Each iteration checks the whole document in the given input kind.
    auto r = awf::backup::check_backup_document(text, kind);
    if (!r.ok()) {
      // A rejected document marks the benchmark as failed and stops iterating rather than timing
      // the error path.
      state.SkipWithError(r.error().c_str());
      break;
    }
    // Keeps the result observable so the check cannot be optimised away.
    benchmark::DoNotOptimize(r);
  }
  // Throughput counts the full text per iteration: 10 iterations of a 50 MB document report 500 MB
  // processed.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_CheckBackupText(benchmark::State& state) { run(state, document(), awf::json::InputKind::Text); }
BENCHMARK(BM_CheckBackupText)->Unit(benchmark::kMillisecond);

void BM_CheckBackupBytes(benchmark::State& state) { run(state, document(), awf::json::InputKind::Bytes); }
BENCHMARK(BM_CheckBackupBytes)->Unit(benchmark::kMillisecond);

// An unknown key whose value nests a million levels deep: skipped in one pass.
void BM_SkipDeepUnknownValue(benchmark::State& state) {
  constexpr std::size_t kDepth = 1'000'000;
  // A million opening brackets followed by a million closing ones, then header fields and a data
  // value of six empty arrays.
  const std::string text = R"({"junk":)" + std::string(kDepth, '[') + std::string(kDepth, ']') +
                           R"(,"format":"f","version":1,"exported_at":"t","church_name":"c",)"
                           R"("checksum_sha256":"s","data":[[],[],[],[],[],[]]})";
  run(state, text, awf::json::InputKind::Text);
}
BENCHMARK(BM_SkipDeepUnknownValue)->Unit(benchmark::kMillisecond);

}  // namespace
