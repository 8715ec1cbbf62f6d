// The song database: schema, opening with its pragmas, and the schema hash.
#pragma once

#include <sqlite3.h>

#include <string>

namespace ovc {

// Opens (creating when missing) read-write in serialized mode with WAL and a
// 5 s busy timeout; creates the schema when there is no songs table. Null on
// failure, with SQLite's message in *error when error is given.
sqlite3* songdb_open(const std::string& path, std::string* error);

// Creates every schema object, all or none; returns SQLite's result code.
int songdb_create_schema(sqlite3* db, std::string* error);

// SHA-256 over the names and whitespace-normalised SQL of the tables and
// indexes; empty when the schema cannot be read.
std::string songdb_schema_hash(sqlite3* db);

// The schema statements exactly as executed, one after the other.
extern const char kSongdbSchema[];

}  // namespace ovc
