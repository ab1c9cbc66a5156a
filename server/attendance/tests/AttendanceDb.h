/*
 * Gives each test its own pair of databases behind the server's global objects, with helpers to
 * run SQL and read back a single value. SetUp opens the files, creates the tables and only then
 * upgrades them. TearDown closes the databases before it deletes their folder. As the databases,
 * secret box and code page are shared by the whole process, two such tests cannot run at once in
 * it.
 */
#pragma once
// The server's two database objects on fresh files in a temporary folder,
// with the tables of a first start and its upgrade, and a secret box.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/crypto/secretbox.h"
#include "platform/base/codepage.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/TableSettings.h"

class AttendanceDb : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char t[] = "/tmp/kdx-attendance-XXXXXX";
        dir_ = mkdtemp(t);
        ASSERT_TRUE(DbOpen(SystemDataDb, BuildConnectionString(kdx::Utf8ToWide((dir_ / "SystemData.db").string()))));
        ASSERT_TRUE(DbOpen(ClientLogDb, BuildConnectionString(kdx::Utf8ToWide((dir_ / "ClientLog.db").string()))));
        ASSERT_TRUE(CreateSchema(SystemDataDb, DbFile::kSystemData));
        ASSERT_TRUE(CreateSchema(ClientLogDb, DbFile::kClientLog));
        ASSERT_TRUE(UpgradeSchema(SystemDataDb, 0x01000869));
        std::array<uint8_t, 32> key{};
        key[3] = 9;
        kdx::tables::SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox>(kdx::crypto::SecretBox::FromKey(key)));
    }
    void TearDown() override {
        DbClose(SystemDataDb);
        DbClose(ClientLogDb);
        std::filesystem::remove_all(dir_);
        kdx::tables::SetSecretBox(nullptr);
        kdx::SetAnsiCodePage("");
    }
    // A failed ASSERT leaves only this helper, not the calling test. It also needs a void
    // function, which is why Count and Text use EXPECT.
    static void Exec(const std::string& sql) { ASSERT_TRUE(DbExecute(SystemDataDb, sql)) << sql; }
    static long Count(const std::string& sql) {
        RecordSet rs;
        EXPECT_TRUE(DbQuery(SystemDataDb, rs, sql)) << sql;
        rs.MoveFirst();
        // -1 tells a query without rows from a count of 0.
        return rs.IsEOF() ? -1 : long(rs.Field(0).AsInt64());
    }
    static std::string Text(const std::string& sql) {
        RecordSet rs;
        EXPECT_TRUE(DbQuery(SystemDataDb, rs, sql)) << sql;
        rs.MoveFirst();
        return rs.IsEOF() ? std::string("<none>") : rs.Field(0).AsText();
    }
    template <size_t N>
    static void Put(char (&field)[N], const std::string& text) {
        // Strictly less leaves room for the NUL: a field of 8 takes at most 7 bytes.
        ASSERT_LT(text.size(), N);
        std::memset(field, 0, N);
        std::memcpy(field, text.data(), text.size());
    }
    std::filesystem::path dir_;
};
