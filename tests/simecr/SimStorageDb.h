// The SQL engine behind the simulated ECR's database requests: SQLite
// in-memory databases by name, a distinct 4-byte handle per open, and the
// prepared query of each handle.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "SimStorage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace simecr {

struct SimStorage::Db {
    struct Open {
        std::string name;
        sqlite3_stmt* query = nullptr;
        bool done = false;           // every row read: reads answer none until a reset
    };
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* Named(const std::string& name);
    bool Run(const std::string& name, const std::string& sql);

    std::map<std::string, sqlite3*> databases;
    std::map<uint32_t, Open> handles;
    uint32_t nextHandle = 0x5D8A0001;
};

}  // namespace simecr
