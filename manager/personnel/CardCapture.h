#pragma once
// Card numbers from a USB card reader that types like a keyboard: the digits
// of the card and Enter. A keyboard hook of the user-interface thread collects
// them whatever control has the focus; the opener turns the captured text into
// the stored card number for the card type chosen at that moment. Shared by
// the person editor's capture dialog and the batch card dialog.
#include <functional>
#include <string>

#include "platform/base/wintypes.h"

// The collected keys since the last Enter and the last number an Enter ended.
class CardCaptureState {
public:
    // One key the hook looks at. True when the key is consumed (Enter).
    bool Feed(WPARAM vk);
    const std::wstring& Captured() const { return captured_; }
    const std::wstring& Pending() const { return text_; }
    void Reset() {
        text_.clear();
        captured_.clear();
    }

private:
    std::wstring text_;
    std::wstring captured_;
};

// Whether a keyboard-hook notification is one the capture looks at: an action
// whose key data says the key was down before (a release or an auto-repeat).
bool CardCaptureLooksAt(int code, LPARAM keyData);

// The stored card number: card type 0 (ID card) keeps the text as typed;
// any other type reads it as a decimal number, keeps its low 32 bits and
// writes their four bytes least significant first, "%02X" each.
std::wstring StoredCardNumber(const std::wstring& captured, int cardType);

// The process's one capture: a thread keyboard hook (WH_KEYBOARD) on the
// calling thread while the object lives. onCaptured runs on that thread for
// every number an Enter ends. A second hook replaces the first as the target.
class CardCaptureHook {
public:
    explicit CardCaptureHook(std::function<void(const std::wstring&)> onCaptured = {});
    ~CardCaptureHook();
    CardCaptureHook(const CardCaptureHook&) = delete;
    CardCaptureHook& operator=(const CardCaptureHook&) = delete;

    bool Installed() const { return hook_ != nullptr; }
    const std::wstring& Captured() const { return state_.Captured(); }
    // Removes the hook early; the destructor then does nothing more.
    void Remove();

private:
    static LRESULT CALLBACK KeyboardProc(int code, WPARAM vk, LPARAM keyData);

    CardCaptureState state_;
    std::function<void(const std::wstring&)> onCaptured_;
    HHOOK hook_ = nullptr;
};
