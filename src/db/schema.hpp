#pragma once
// The database schema (versions 1 and 2), its migration steps and the default funds.
#include <cstdint>

#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

extern const char* const kSchemaV1;
extern const char* const kSchemaV2;

// True when the schema_migrations table exists.
Result<bool> probe_schema_migrations(Connection& conn);
Result<std::int64_t> read_schema_version(Connection& conn);

// Brings a freshly opened connection to schema version 2 (foreign keys on, scripts as needed).
// Each script runs with its version row in one transaction: a failure leaves no part of it.
Status migrate(Connection& conn);

// CREATE INDEX IF NOT EXISTS for every foreign-key child column and for the lists and reports,
// after dropping the indexes they replaced; no migration row. Returns the first failure after
// trying them all.
Status ensure_indexes(Connection& conn);

// Inserts the three default funds into an empty funds table, in one transaction with the count
// that decides it; the caller has the connection alone.
Status seed_default_funds(Connection& conn);

}  // namespace awf::db
