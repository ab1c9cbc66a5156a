#pragma once
// A fresh pair of database files in a temporary folder, with the tables the
// table operations use, the operator verifier column, and a secret box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/crypto/secretbox.h"
#include "platform/base/codepage.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/PersonelImport.h"
#include "server/db/tables/SessionList.h"
#include "server/db/tables/TableSettings.h"

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char t[] = "/tmp/kdx-tables-XXXXXX";
        dir_ = mkdtemp(t);
        ASSERT_TRUE(DbOpen(sys, BuildConnectionString(kdx::Utf8ToWide((dir_ / "SystemData.db").string()))));
        ASSERT_TRUE(DbOpen(log, BuildConnectionString(kdx::Utf8ToWide((dir_ / "ClientLog.db").string()))));
        ASSERT_TRUE(CreateSchema(sys, DbFile::kSystemData));
        ASSERT_TRUE(CreateSchema(log, DbFile::kClientLog));
        ASSERT_TRUE(UpgradeSchema(sys, 0x01000869));
        DbExecute(sys, "DELETE FROM [tbUser]");  // no first accounts: each test makes its own
        ASSERT_TRUE(UpgradeOperatorPasswords(sys));
        kdx::tables::SetTableSettings({1000});  // fast verifiers; the rounds are a setting
        std::array<uint8_t, 32> key{};
        key[5] = 7;
        kdx::tables::SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox>(kdx::crypto::SecretBox::FromKey(key)));
        CSessionList::Instance().Clear();
    }
    void TearDown() override {
        DbClose(sys);
        DbClose(log);
        std::filesystem::remove_all(dir_);
        CSessionList::Instance().Clear();
        SetImportProgressSink(nullptr);
    }
    long Count(const std::string& sql) {
        RecordSet rs;
        EXPECT_TRUE(DbQuery(sys, rs, sql));
        rs.MoveFirst();
        return rs.IsEOF() ? -1 : long(rs.Field(0).AsInt64());
    }
    std::filesystem::path dir_;
    CAdoDatabase sys, log;
};
