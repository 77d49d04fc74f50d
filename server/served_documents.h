// The documents the server takes sends of: the document and file codes of the
// rows of [TabArq] in the configuration it serves, the same table from which
// the clients fill offsets 1 and 18 of a send's control record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ServedDocument {
  std::string document;   // field 0
  std::string file_code;  // field 2
};

// The rows of [TabArq] (section name without regard to case; ";" lines are
// comments; a field may be quoted).
std::vector<ServedDocument> ReadDocumentTable(std::string_view text);
