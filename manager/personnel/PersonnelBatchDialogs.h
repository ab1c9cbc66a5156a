#pragma once
#include <functional>
#include <string>
#include <vector>

struct PERSONEL_INFO;

// The batch dialogs the page's commands open. The batch module fills them;
// a command whose dialog is not in the program ends after its checks.
struct PersonnelBatchDialogs {
    // Deletes the queued persons on the server, taking each off the queue
    // as it is handled; true when it ended with OK.
    std::function<bool(std::vector<PERSONEL_INFO*>& queue)> deletePersons;
    std::function<void()> batchCards;
    // Answers how many persons it changed.
    std::function<int(const std::vector<PERSONEL_INFO*>& persons)> batchEdit;
    std::function<void(const std::vector<PERSONEL_INFO*>& persons)> exportPersons;
    std::function<void(const std::wstring& path)> importFile;
};
PersonnelBatchDialogs& ThePersonnelBatchDialogs();
