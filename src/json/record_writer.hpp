#pragma once
// Writes a described record (core/record_fields.hpp) as an object: its fields in field order, lists
// of records as arrays, nested records as objects.
#include "core/record_fields.hpp"
#include "json/writer.hpp"

namespace awf::json {

template <core::Described Record>
void write_record(JsonWriter& w, const Record& record);

namespace writer_detail {

template <class T>
void write_field_value(JsonWriter& w, const T& value) {
  if constexpr (core::kIsList<T>) {
    w.begin_array();
    for (const auto& element : value) write_record(w, element);
    w.end_array();
  } else if constexpr (core::Described<T>) {
    write_record(w, value);
  } else {
    w.value(value);
  }
}

}  // namespace writer_detail

template <core::Described Record>
void write_record(JsonWriter& w, const Record& record) {
  w.begin_object();
  core::for_each_field<Record>([&](const auto& f) {
    w.key(f.name);
    writer_detail::write_field_value(w, f.of(record));
  });
  w.end_object();
}

}  // namespace awf::json
