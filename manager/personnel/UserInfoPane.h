#pragma once
// The person editor: adds persons one after another (add mode) or edits one
// person (edit mode, with Previous and Next over the personnel list). It
// checks the form before every save, sends command 36, can delete the
// person, read a card number from a USB reader, and keeps the record of
// every save so that the opener can offer to synchronise those persons to
// the door stations once it has closed (OfferSync).
//
// It always ends with Cancel (close box, Escape, Delete); Enter presses
// nothing. User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
#include "common/tip/RectangleTip.h"
#include "manager/personnel/PersonForm.h"
#include "manager/shell/PersonelInfo.h"
#include "platform/mfc/afxwin.h"

class CPersonnalListView;

class CUserInfoPane : public CDialog {
public:
    enum Mode { kEdit = 0, kAdd = 1 };
    // person: the one edited (edit mode); the editor never writes into it.
    CUserInfoPane(int mode, PERSONEL_INFO* person, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}

    // The personnel list whose remembered row Previous and Next move.
    void SetList(CPersonnalListView* list) { list_ = list; }

    void OnSave();
    void OnNewPerson();
    void OnDelete();
    void OnReadCard();
    void OnPrevious();
    void OnNext();
    void OnClearCard();
    void OnChoosePhoto();
    void OnEditGroups();
    // Writes the card's QR code as "<program folder>qrcode\<name>(<card>).bmp"
    // valid to the day the validity date dialog gives, then opens that folder.
    void OnMakeQrCode();

    // After the dialog: asks whether to synchronise the saved persons and
    // runs the synchronisation dialog with them.
    void OfferSync();

    // The form as the boxes hold it now.
    PersonForm ReadForm() const;
    int Mode() const { return mode_; }
    const std::vector<PERSONEL_UNIT>& SavedRecords() const { return saved_; }
    bool m_saved = false;
    // Set when the Delete button deleted the person: the opener's list no longer holds him.
    bool m_deleted = false;
    // The QR bitmap last written (empty: none yet).
    std::wstring m_lastQrFile;
    // The picture chosen for the person (Windows form; empty: none).
    const std::wstring& PhotoPath() const { return photoPath_; }

private:
    void LoadForm();
    void LoadPerson(const PERSONEL_INFO& p);
    void FillChoices();
    void FillGroups(uint32_t chosen);
    void FillSchedules(uint8_t chosen);
    // The next person number: the server's highest plus 1, else the last
    // number added in this run plus 1.
    uint32_t NextNumber();
    void ShowNumber(uint32_t number);
    void NewUserId();
    void EnableSave(bool on);
    // Shows the message of a failed check with its box framed.
    void Refuse(const std::wstring& text, int control);
    std::wstring LabelText(int id) const;
    std::wstring CheckMessage(const FormProblem& problem) const;
    // False after a message when a person with another number holds the card,
    // or shares the room with the same PIN.
    bool CardIsFree(const PersonForm& form);
    bool RoomPinIsFree(const PersonForm& form);
    void KeepSaved(const PERSONEL_UNIT& record);
    // Uploads a picture chosen since the last upload for that person number;
    // false after the error's message when the upload failed.
    bool UploadPhoto(uint32_t number);
    void ForgetPhoto();
    void MoveToRow(int row);

    int mode_;
    PERSONEL_INFO* person_;
    CPersonnalListView* list_ = nullptr;
    std::wstring loadedCard_;
    uint8_t loadedCardType_ = 0;
    std::wstring cardText_;  // the card box's last accepted text
    std::wstring photoPath_;
    bool photoChanged_ = false;  // a chosen picture waits for the next save
    bool loading_ = false;
    std::vector<PERSONEL_UNIT> saved_;
    CRectangleTipCtrl tip_;
};

// The number last added by any editor in this run (0: none).
uint32_t LastAddedPersonNumber();
