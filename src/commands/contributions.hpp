#pragma once
// Recording, correcting and voiding gifts. Each change and its audit row share one
// transaction: a gift never changes without its audit row, and no audit row stands alone.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "core/result.hpp"

namespace awf::commands {

// The new gift's id.
Result<std::string> record_contribution(AppState& state, const std::string& member_id, const std::string& fund_id,
                                        std::int64_t amount_cents, const std::string& gift_date,
                                        const std::string& method, const std::optional<std::string>& memo,
                                        const std::optional<std::string>& pledge_id);

// Only a POSTED gift can be corrected; an absent memo clears the stored one.
Status correct_contribution(AppState& state, const std::string& id, std::int64_t amount_cents,
                            const std::string& gift_date, const std::string& fund_id,
                            const std::optional<std::string>& memo);

Status void_contribution(AppState& state, const std::string& id, const std::string& reason);

}  // namespace awf::commands
