// The zip a file travels in when a client asks for it compressed: one
// deflated entry under the file's name, made beside the stored files.
#pragma once

#include <string>

// Zips source into zip_path as the single entry entry_name. False with
// error set on failure (zip_path is then removed).
bool ZipSingleFile(const std::string& source, const std::string& entry_name, const std::string& zip_path,
                   std::string& error);
