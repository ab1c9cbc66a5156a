#pragma once
// The personnel windows without the batch module: its dialogs open nothing.
#include "manager/personnel/PersonnelBatchDialogs.h"

struct NoBatchDialogs final : PersonnelBatchDialogs {
    bool DeletePersons(std::vector<PERSONEL_INFO*>&) override { return false; }
    void BatchCards() override {}
    int BatchEdit(const std::vector<PERSONEL_INFO*>&) override { return 0; }
    bool ExportPersons(const std::vector<PERSONEL_INFO*>&) override { return false; }
    void ImportFile(const std::wstring&) override {}
};
