#pragma once
// A record's fields, said once: for each, the member it fills and its name in a document. The
// JSON reader's description (json/record_reader.hpp), the writers (json/record_writer.hpp,
// core/record_value.hpp) and the row mapping (db/row_columns.hpp) follow from this one list.
//
// A record type R is described by a function found by argument-dependent lookup in R's own
// namespace:
//   constexpr auto record_fields(std::type_identity<R>) {
//     return core::describe<R>("R", core::field<&R::id>("id"), ...);
//   }
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace awf::core {

namespace fields_detail {
template <class T>
struct MemberOf;
template <class Record, class T>
struct MemberOf<T Record::*> {
  using record = Record;
  using type = T;
};
}  // namespace fields_detail

template <auto Member>
struct Field {
  static constexpr auto member = Member;
  using Record = typename fields_detail::MemberOf<decltype(Member)>::record;
  using Type = typename fields_detail::MemberOf<decltype(Member)>::type;
  std::string_view name;

  static constexpr Type& of(Record& record) { return record.*Member; }
  static constexpr const Type& of(const Record& record) { return record.*Member; }
};

template <auto Member>
constexpr Field<Member> field(std::string_view name) {
  return {name};
}

template <class Record, class... Fields>
struct RecordFields {
  std::string_view name;  // as faults give it: "struct {name}"
  std::tuple<Fields...> fields;
};

template <class Record, class... Fields>
constexpr RecordFields<Record, Fields...> describe(std::string_view name, Fields... fields) {
  static_assert((std::is_same_v<typename Fields::Record, Record> && ...), "every field is a member of the record");
  static_assert(sizeof...(Fields) <= 64, "fields seen are kept in one 64-bit mask");
  return {name, {fields...}};
}

template <class T>
concept Described = requires {
  record_fields(std::type_identity<T>{});
};

template <class Record>
inline constexpr auto kRecordFields = record_fields(std::type_identity<Record>{});

template <class Record>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(kRecordFields<Record>.fields)>;

template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Calls `visit(field)` for every field of the record in field order.
template <class Record, class Visit>
constexpr void for_each_field(Visit&& visit) {
  std::apply([&](const auto&... f) { (visit(f), ...); }, kRecordFields<Record>.fields);
}

// Calls `visit(field, index)` in field order until one returns false; false if one did.
template <class Record, class Visit>
constexpr bool all_fields(Visit&& visit) {
  return std::apply(
      [&](const auto&... f) {
        int index = 0;
        return (visit(f, index++) && ...);
      },
      kRecordFields<Record>.fields);
}

}  // namespace awf::core
