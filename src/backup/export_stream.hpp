#pragma once
// The plain backup document written in one pass, row by row from the six table statements
// straight into its final text: the document itself, or its escaped form as the content of the
// reply string that carries it. No record is built and no second text is made. The records'
// checksum, which the header carries before them, is hashed over their compact form as the rows
// go by and then written into the place kept for it.
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::backup {

enum class DocumentForm {
  Plain,    // the document's own bytes
  Escaped,  // the document as the inside of a JSON string literal: escaped once, no quotes
};

// Appends `bytes` of a pretty text to `out` in `form`.
void append_in_form(std::string& out, std::string_view bytes, DocumentForm form);

// Appends the document of the connection's current contents to `out`, in `form`: two-space
// indentation, line feeds only, an empty list as [] on its key's line, and no line feed after the
// last brace. A row that cannot be read fails the whole document, and `out` is then left as it
// was. The caller holds the database lock.
Status write_backup_document(db::Connection& conn, std::string_view church_name, std::string_view exported_at,
                             DocumentForm form, std::string& out);

// A generous guess at the document's length in `form`, from the database's size: reserved up
// front, it costs address space only, while a buffer that grows by doubling would hold two
// copies at once.
std::size_t document_size_guess(db::Connection& conn);

}  // namespace awf::backup
