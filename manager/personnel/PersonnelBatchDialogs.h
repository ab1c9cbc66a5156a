#pragma once
#include <string>
#include <vector>

struct PERSONEL_INFO;

// The batch dialogs the personnel page's commands open (the batch module's,
// given to the page when it is made).
class PersonnelBatchDialogs {
public:
    virtual ~PersonnelBatchDialogs() = default;
    // Deletes the queued persons on the server, taking each off the queue
    // as it is handled; true when it ended with OK.
    virtual bool DeletePersons(std::vector<PERSONEL_INFO*>& queue) = 0;
    virtual void BatchCards() = 0;
    // Answers how many persons it changed.
    virtual int BatchEdit(const std::vector<PERSONEL_INFO*>& persons) = 0;
    // True when the file was written (not when the operator closed the
    // dialog or the export failed).
    virtual bool ExportPersons(const std::vector<PERSONEL_INFO*>& persons) = 0;
    virtual void ImportFile(const std::wstring& path) = 0;
};
