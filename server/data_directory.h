// The server's data directory: made when missing; it holds the database
// unless --db names another file, and the files the server keeps.
#pragma once

#include <memory>
#include <string>

#include "server/store.h"

// Makes the data directory and opens the database (db, else golmd.db in the
// directory). Null with error set on failure.
std::unique_ptr<Store> OpenStoreIn(const std::string& db, const std::string& data_dir, std::string& error);

// Makes the directory of the files sent to the server, "files" in the data
// directory, and gives its path. False with error set on failure.
bool MakeFilesDirectory(const std::string& data_dir, std::string& files_dir, std::string& error);
