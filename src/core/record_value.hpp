#pragma once
// A described record (core/record_fields.hpp) as an nlohmann value: an object of its fields in
// field order, an absent optional as null, a list as an array. A view record's keys are then
// written in one place, its description beside its struct, for replies built as values and for
// lists written straight into their text alike.
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "core/record_fields.hpp"

namespace nlohmann {

template <awf::core::Described Record>
struct adl_serializer<Record, void> {
  template <class Json>
  static void to_json(Json& j, const Record& record) {
    j = Json::object();
    awf::core::for_each_field<Record>([&](const auto& f) {
      using Type = typename std::remove_cvref_t<decltype(f)>::Type;
      const Type& value = f.of(record);
      if constexpr (awf::core::kIsOptional<Type>) {
        j[std::string(f.name)] = value ? Json(*value) : Json(nullptr);
      } else {
        j[std::string(f.name)] = value;
      }
    });
  }
};

}  // namespace nlohmann
