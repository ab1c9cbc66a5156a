/*
 * Collects keystrokes on the installing thread into a card number and converts a finished number
 * to its stored form. The hook procedure is static, so it finds its object through one global
 * pointer, which the constructor sets and Remove clears. Each notification that passes the
 * key-state test goes to Feed, and an Enter that ends a non-empty number runs the callback.
 */
#include "manager/personnel/CardCapture.h"

#include <cstdint>
#include <cwchar>

#include "platform/ui/winuser.h"
#include "platform/ui/winuser_input.h"

namespace {
// The capture the hook feeds; only the user-interface thread touches it.
CardCaptureHook* g_captureTarget = nullptr;
// Bit 30 of the key data: the key was down before this notification.
constexpr LPARAM kPreviousKeyState = LPARAM(1) << 30;
constexpr WPARAM kEnter = 13;
}  // namespace

bool CardCaptureState::Feed(WPARAM vk) {
    if (vk == kEnter) {
        // An Enter with nothing pending leaves the last captured number in place.
        if (!text_.empty()) captured_ = text_;
        text_.clear();
        return true;
    }
    // A reader types one card at a time; anything longer than any card is noise.
    constexpr size_t kMaxPending = 64;
    if (text_.size() < kMaxPending) text_.push_back(static_cast<wchar_t>(vk));
    return false;
}

bool CardCaptureLooksAt(int code, LPARAM keyData) { return code == HC_ACTION && (keyData & kPreviousKeyState) != 0; }

std::wstring StoredCardNumber(const std::wstring& captured, int cardType) {
    if (cardType == 0) return captured;
    uint64_t value = 0;
    for (wchar_t c : captured) {
        if (c < L'0' || c > L'9') break;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    const auto low = static_cast<uint32_t>(value);
    wchar_t out[9];
    // Decimal 1234567890 is 0x499602D2, so the result is "D2029649": eight digits plus the
    // terminator fill the nine characters.
    std::swprintf(out, 9, L"%02X%02X%02X%02X", low & 0xFF, (low >> 8) & 0xFF, (low >> 16) & 0xFF, low >> 24);
    return out;
}

CardCaptureHook::CardCaptureHook(std::function<void(const std::wstring&)> onCaptured)
    : onCaptured_(std::move(onCaptured)) {
    hook_ = SetWindowsHookExW(WH_KEYBOARD, &CardCaptureHook::KeyboardProc, nullptr, GetCurrentThreadId());
    if (hook_) g_captureTarget = this;
}

CardCaptureHook::~CardCaptureHook() { Remove(); }

void CardCaptureHook::Remove() {
    if (hook_) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    // A newer hook may have become the target, and removing this one must not disconnect it.
    if (g_captureTarget == this) g_captureTarget = nullptr;
}

LRESULT CALLBACK CardCaptureHook::KeyboardProc(int code, WPARAM vk, LPARAM keyData) {
    CardCaptureHook* target = g_captureTarget;
    if (target && CardCaptureLooksAt(code, keyData)) {
        // Feed empties the pending text, so whether this Enter ends a number has to be decided
        // before the call.
        const bool ended = vk == kEnter && !target->state_.Pending().empty();
        const bool consumed = target->state_.Feed(vk);
        if (ended && target->onCaptured_) target->onCaptured_(target->state_.Captured());
        if (consumed) return 1;
    }
    return CallNextHookEx(nullptr, code, vk, keyData);
}
