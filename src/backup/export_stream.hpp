#pragma once
// The plain backup document written row by row from the six table statements straight into its
// final text: the document itself, or its escaped form as the content of the reply string that
// carries it. No record is built and no second text is made. The records' checksum, which the
// header carries before them, is hashed over their compact form as the rows go by: into a sink
// that keeps the whole text, or one that can mend what it passed on (a file), it is written
// over the place kept for it; for any other sink that passes its bytes on, a first reading
// checks and hashes every row and a second one writes them.
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "db/connection.hpp"
#include "json/string_sink.hpp"

namespace awf::backup {

// Appends `bytes` of a pretty text to `out` in `form`.
void append_in_form(std::string& out, std::string_view bytes, json::StringForm form);

// The document of the connection's current contents into `sink`, in its form: two-space
// indentation, line feeds only, an empty list as [] on its key's line, and no line feed after the
// last brace. A row that cannot be read fails the whole document before any byte reaches a sink
// that passes its bytes on (one that can mend them takes back what it was given), and leaves a
// whole-text sink's text as it was. The caller holds the database lock.
Status write_backup_document(db::Connection& conn, std::string_view church_name, std::string_view exported_at,
                             json::StringSink& sink);

// The records' checksum of the connection's current contents, every row read, checked as the
// document takes it and hashed: the first reading of a document written in two.
Result<std::string> backup_document_checksum(db::Connection& conn);

// The document with its records' checksum already taken by backup_document_checksum under the
// same hold of the database lock, in pieces passed to `sink` as they fill.
Status write_checked_document(db::Connection& conn, std::string_view church_name, std::string_view exported_at,
                              std::string_view checksum, json::StringSink& sink);

// A generous guess at the document's length, from the database's size: reserved up front, it
// costs address space only, while a buffer that grows by doubling would hold two copies at once.
std::size_t document_size_guess(db::Connection& conn);

}  // namespace awf::backup
