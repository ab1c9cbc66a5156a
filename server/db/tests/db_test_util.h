#pragma once
// Shared by the database layer's tests: a scratch program folder and a
// readable dump of a database.
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "server/db/AdoDatabase.h"

class ScratchFolder {
public:
    ScratchFolder() {
        char tmpl[] = "/tmp/kdx-serverdb-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string Path(const std::string& rel = {}) const { return path_ + "/" + rel; }
    std::wstring ProgramDir() const { return DbWide(path_ + "/"); }

private:
    std::string path_;
};

// Every row of every table, as text, in a fixed order.
inline std::string Dump(kdx::db::Connection& c) {
    std::vector<kdx::db::TableInfo> tables;
    c.ListTables(&tables);
    std::string out;
    for (const auto& t : tables) {
        if (t.type != "TABLE") continue;
        out += "## " + t.name + "\n";
        kdx::db::RecordSet rs;
        c.Query(rs, "SELECT * FROM [" + t.name + "] ORDER BY rowid");
        for (int i = 0; i < rs.FieldCount(); ++i) out += rs.FieldName(i) + "|";
        out += "\n";
        for (; !rs.IsEOF(); rs.MoveNext()) {
            for (int i = 0; i < rs.FieldCount(); ++i)
                out += (rs.Field(i).IsNull() ? "<null>" : rs.Field(i).AsText()) + "|";
            out += "\n";
        }
    }
    return out;
}
