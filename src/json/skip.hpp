#pragma once
// Skipping the value of a key that no field takes.
#include "json/cursor.hpp"

namespace awf::json {

// Scans one value of any depth to its end. Builds nothing, takes nothing from the nesting
// budget and keeps its own stack of open brackets on the heap, so depth cannot exhaust the
// call stack.
bool skip_value(JsonCursor& cur);

}  // namespace awf::json
