// Making the single-entry zip of a delivered file with libzip.
#include "server/delivery_zip.h"

#include <zip.h>

#include <filesystem>

bool ZipSingleFile(const std::string& source, const std::string& entry_name, const std::string& zip_path,
                   std::string& error) {
  int code = 0;
  // ZIP_TRUNCATE empties any archive already at zip_path, so the result holds only the entry added
  // below.
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) {
    error = "cannot create " + zip_path;
    return false;
  }
  // Offset 0 and length -1 take the whole source file. Its bytes are read when zip_close writes
  // the archive.
  zip_source_t* content = zip_source_file(archive, source.c_str(), 0, -1);
  zip_int64_t index = -1;
  if (content != nullptr) {
    // ZIP_FL_OVERWRITE replaces any entry of the same name, and ZIP_FL_ENC_GUESS lets libzip
    // detect the name's encoding.
    index = zip_file_add(archive, entry_name.c_str(), content, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
    if (index < 0) zip_source_free(content);  // the archive owns it only once added
  }
  // The entry is deflated at level 6. zip_close frees the archive only when it succeeds, so on
  // failure the message is read first and zip_discard then frees it.
  if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0 ||
      zip_close(archive) != 0) {
    error = std::string("cannot zip ") + source + ": " + zip_strerror(archive);
    zip_discard(archive);
    std::error_code ignored;
    std::filesystem::remove(zip_path, ignored);
    return false;
  }
  return true;
}
