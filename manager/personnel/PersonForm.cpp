// Sections: helpers / telephone / checks / payload
#include "manager/personnel/PersonForm.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "common/json/ZBJson.h"
#include "manager/shell/ClientHelpers.h"
#include "platform/base/codepage.h"
#include "platform/qr/qrencode.h"

// ---- helpers ------------------------------------------------------------------------------

namespace {

// An empty text passes, so a caller that needs a value has to check for that itself;
// CheckPersonForm lets mobile and PIN stay empty this way.
bool AllDigits(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

bool IsAsciiLetterOrDigit(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

std::wstring Trimmed(const std::wstring& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::iswspace(static_cast<wint_t>(text[b]))) ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

// A digits-only value, saturated so that very long texts stay above any limit.
uint64_t DigitsValue(const std::wstring& text) {
    uint64_t v = 0;
    for (wchar_t c : text) {
        v = v * 10 + static_cast<uint64_t>(c - L'0');
        // 4294967295 is returned as it is, and anything larger becomes 4294967296. Leaving at once
        // also keeps v from wrapping round to a small value.
        if (v > 0xFFFFFFFFull) return 0xFFFFFFFFull + 1;
    }
    return v;
}

std::wstring AddressForm(const uint8_t a[4], unsigned port, bool lower) {
    wchar_t out[32];
    std::swprintf(out, 32, lower ? L"%02x%02x%02x%02x:%x" : L"%02X%02X%02X%02X:%X", a[0], a[1], a[2], a[3], port);
    return out;
}

// Copies the text with its terminator or not at all. A text that is too long leaves the field as
// it was, which in SavedPersonRecord means empty rather than cut off.
template <size_t N>
void CopyIfFits(char (&field)[N], const std::string& text) {
    if (text.size() + 1 <= N) std::memcpy(field, text.c_str(), text.size() + 1);
}

constexpr unsigned kDefaultSipPort = 5060;

}  // namespace

// Counts on the high side for UTF-8: every character above 0x7F is taken as 3 bytes, even those
// that need 2. Under the limit of 64, 21 such characters (63) pass and 22 (66) do not.
size_t NameByteCount(const std::wstring& name) {
    size_t n = 0;
    for (wchar_t c : name) n += c > 0x7F ? 3 : 1;
    return n;
}

// Needs exactly four decimal parts. On false, out may already hold the first parts.
bool ParseIPv4(const std::wstring& text, uint8_t out[4]) {
    int part = 0;
    unsigned value = 0;
    size_t digits = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The loop goes one step past the end and sees a dot there, so the last part is closed by
        // the same branch as the others.
        const wchar_t c = i < text.size() ? text[i] : L'.';
        if (c == L'.') {
            // No digits means an empty part, as in "1..2" or after a final dot. The test on part
            // stops a fifth part before it is written beyond out[3].
            if (digits == 0 || part > 3) return false;
            out[part++] = static_cast<uint8_t>(value);
            value = 0;
            digits = 0;
        } else if (c >= L'0' && c <= L'9') {
            value = value * 10 + static_cast<unsigned>(c - L'0');
            // Leading zeros are accepted up to three digits: "007" is 7, "0007" is refused.
            if (++digits > 3 || value > 255) return false;
        } else {
            return false;
        }
    }
    return part == 4;
}

// ---- telephone ----------------------------------------------------------------------------

FormProblem::Check StoredTelephone(const std::wstring& typed, std::wstring& stored) {
    uint8_t a[4];
    const size_t colon = typed.find(L':');
    if (colon == std::wstring::npos) {
        if (ParseIPv4(typed, a)) {
            stored = AddressForm(a, kDefaultSipPort, false);
            return FormProblem::kNone;
        }
        static const std::wstring kSpecials = L"-_.!~'*()+$";
        for (wchar_t c : typed)
            if (!IsAsciiLetterOrDigit(c) && kSpecials.find(c) == std::wstring::npos) return FormProblem::kSipChars;
        if (typed.size() >= 513) return FormProblem::kSipLength;
        stored = typed;
        return FormProblem::kNone;
    }
    // With a colon the part before it must be an IPv4 address, so "bob:5060" is refused. A second
    // colon falls into the port and fails its digit test.
    const std::wstring host = typed.substr(0, colon);
    const std::wstring port = typed.substr(colon + 1);
    if (host.empty() || !ParseIPv4(host, a)) return FormProblem::kAddress;
    if (port.empty()) {
        stored = AddressForm(a, kDefaultSipPort, true);
        return FormProblem::kNone;
    }
    if (!AllDigits(port) || DigitsValue(port) > 65535) return FormProblem::kPort;
    stored = AddressForm(a, static_cast<unsigned>(DigitsValue(port)), false);
    return FormProblem::kNone;
}

// ---- checks -------------------------------------------------------------------------------

FormProblem CheckPersonForm(const PersonForm& f) {
    // The first failed check is the answer, so the order below decides which problem is reported.
    // Each carries the control it concerns, 0 for the number.
    auto fail = [](FormProblem::Check check, int control) { return FormProblem{check, control}; };
    if (!AllDigits(f.number) || f.number.empty() || DigitsValue(f.number) < 1) return fail(FormProblem::kNumber, 0);
    const std::wstring name = Trimmed(f.name);
    // Trimmed just as when saving, so the text measured here is the text that is stored.
    if (name.empty() || NameByteCount(name) > 64) return fail(FormProblem::kName, 1342);
    if (f.authNum.size() >= 20) return fail(FormProblem::kAuthNum, 1357);
    for (wchar_t c : f.authNum)
        if (c > 0x7F) return fail(FormProblem::kAuthNum, 1357);
    if (f.mobile.size() >= 16 || !AllDigits(f.mobile)) return fail(FormProblem::kMobile, 1356);
    std::wstring sip;
    // Only the verdict is used; the payload and the record convert the telephone again themselves.
    if (const FormProblem::Check c = StoredTelephone(f.telephone, sip); c != FormProblem::kNone) return fail(c, 1359);
    // An empty room has the value 0 and is refused with it; the range is 1 to 999999999.
    if (!AllDigits(f.room) || DigitsValue(f.room) == 0 || DigitsValue(f.room) >= 1000000000)
        return fail(FormProblem::kRoom, 1361);
    // Measured after conversion, since one character can take more than one byte there.
    if (kdx::ToNarrow(f.remark).size() >= 128) return fail(FormProblem::kRemark, 1364);
    if (f.validFrom > f.validTo) return fail(FormProblem::kValidity, 1377);
    if (f.pin.size() >= 13) return fail(FormProblem::kPinLength, 1379);
    if (!AllDigits(f.pin)) return fail(FormProblem::kPinDigits, 1379);
    if (f.pinAgain != f.pin) return fail(FormProblem::kPinAgain, 1381);
    if (f.cardNum.empty()) return fail(FormProblem::kCardEmpty, 1369);
    for (wchar_t c : f.cardNum)
        if (!IsHexDigit(c)) return fail(FormProblem::kCardNotHex, 1369);
    // The record and the stations hold 23 characters; a longer number would be
    // saved as no card at all.
    if (f.cardNum.size() > 23) return fail(FormProblem::kCardTooLong, 1369);
    return {};
}

// Works byte by byte: a character outside ASCII consists of bytes found in neither set, so it is
// refused, as is a space. An empty id passes.
bool UserIdCharactersAllowed(const std::string& utf8) {
    static const std::string kSpecials = "`~!@#$%^&*()_+=-{}|:\"<>?[]\\;',./";
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        const bool alnum = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (!alnum && kSpecials.find(c) == std::string::npos) return false;
    }
    return true;
}

// The codes are 0 for door 1 alone, 1 for door 2 alone, 2 for both and 3 for neither. DoorTicks is
// the reverse and must change with it; there, any value above 2 ticks no door.
uint8_t DoorRight(bool door1, bool door2) {
    if (door1 && door2) return 2;
    if (door1) return 0;
    if (door2) return 1;
    return 3;
}

void DoorTicks(uint8_t right, bool& door1, bool& door2) {
    door1 = right == 0 || right == 2;
    door2 = right == 1 || right == 2;
}

// ---- payload ------------------------------------------------------------------------------

std::string SetPersonPayload(const PersonForm& f, bool addMode, const std::string& addCardTime, uint32_t today) {
    // The verdict is ignored: the form is expected to have passed CheckPersonForm. For a refused
    // telephone sip stays empty.
    std::wstring sip;
    StoredTelephone(f.telephone, sip);
    ZBJson d(true);
    d.addString("oper", addMode ? "add" : "modify");
    d.addNumber("id", static_cast<int>(DigitsValue(f.number)));
    d.addString("userid", kdx::WideToUtf8(f.userId));
    d.addString("name", kdx::WideToUtf8(Trimmed(f.name)));
    d.addString("authnum", kdx::ToNarrow(f.authNum));
    d.addString("remark", kdx::ToNarrow(f.remark));
    d.addString("mobilephone", kdx::ToNarrow(f.mobile));
    d.addString("sipnum", kdx::ToNarrow(sip));
    d.addString("cardpasswd", kdx::ToNarrow(f.pin));
    // The server reads the card number under this spelling only.
    d.addString("cardNum", kdx::ToNarrow(f.cardNum));
    // A change sends this empty, whereas SavedPersonRecord stores the given time in either mode.
    d.addString("add_card_time", addMode ? addCardTime : "");
    d.addNumber("gender", f.gender);
    d.addNumber("cardstartvaliddate", static_cast<int>(f.validFrom));
    d.addNumber("cardendvaliddate", static_cast<int>(f.validTo));
    // These fixed times are repeated in SavedPersonRecord and have to stay the same in both.
    d.addNumber("cardstartvalidtime", 0);
    d.addNumber("cardendvalidtime", 235959);
    d.addNumber("rightofdoor", DoorRight(f.door1, f.door2));
    d.addNumber("schid", f.schId);
    d.addNumber("groupid", static_cast<int>(f.groupId));
    d.addNumber("account", 0);
    d.addNumber("virtualnum", static_cast<int>(DigitsValue(f.room)));
    d.addNumber("cardtype", f.cardType);
    d.addNumber("createdate", static_cast<int>(today));
    d.addNumber("cardenable", f.cardEnable ? 1 : 0);
    d.addNumber("appdoorctrl", 0);
    return d.writeBuffer();
}

// Builds the record from the form with the same conversions as SetPersonPayload, so that it agrees
// with what the server was sent.
PERSONEL_UNIT SavedPersonRecord(const PersonForm& f, const std::string& addCardTime, uint32_t today) {
    PERSONEL_UNIT u;
    // Every field not set below, and every text that does not fit, reads as zero or empty because
    // of this.
    std::memset(&u, 0, sizeof u);
    std::wstring sip;
    StoredTelephone(f.telephone, sip);
    u.ID = static_cast<uint32_t>(DigitsValue(f.number));
    u.RoomNum = static_cast<uint32_t>(DigitsValue(f.room));
    u.CreateDate = today;
    u.CardStartValidDate = f.validFrom;
    u.CardEndValidDate = f.validTo;
    u.card_start_valid_time = 0;
    u.card_end_valid_time = 235959;
    u.Sex = f.gender;
    u.CardType = f.cardType;
    u.CardState = 1;
    u.CardEnable = f.cardEnable ? 1 : 0;
    u.fdGroupID = f.groupId;
    u.fdSchID = f.schId;
    u.fdDoorRight = DoorRight(f.door1, f.door2);
    CopyIfFits(u.PersonName, kdx::WideToUtf8(Trimmed(f.name)));
    CopyIfFits(u.fdUserName, kdx::WideToUtf8(f.userId));
    CopyIfFits(u.AuthNum, kdx::ToNarrow(f.authNum));
    CopyIfFits(u.MobilePhone, kdx::ToNarrow(f.mobile));
    CopyIfFits(u.TelPhone, kdx::ToNarrow(sip));
    CopyIfFits(u.Remark, kdx::ToNarrow(f.remark));
    if (f.pin.size() <= 12) CopyIfFits(u.CardPassword, kdx::ToNarrow(f.pin));
    CopyIfFits(u.CardNum, kdx::ToNarrow(f.cardNum));
    CopyIfFits(u.fdAddCardTime, addCardTime);
    CopyIfFits(u.imei, kdx::ToNarrow(f.imei));
    return u;
}

// Type 1 puts the card text in the code unchanged, or gives an empty string when it exceeds
// kQrMaxPayload. Other types read the card as a decimal number and give it in hex: "305419896"
// becomes "12345678".
std::string QrPayload(const std::wstring& card, uint8_t loadedCardType) {
    if (loadedCardType == 1) {
        const std::string text = kdx::ToNarrow(card);
        return text.size() > kQrMaxPayload ? std::string() : text;
    }
    // Only the low 32 bits count, so "4294967297" gives "1". Reading stops at the first character
    // that is no decimal digit: "12AB" is read as 12 and gives "C".
    const auto value = static_cast<uint32_t>(std::wcstoull(card.c_str(), nullptr, 10) & 0xFFFFFFFFu);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", value);
    return hex;
}

// The folder must end in a backslash, as none is added. Name and card go through SafePathComponent
// separately, before the folder and the parentheses are joined on.
std::wstring QrFilePath(const std::wstring& programFolder, const std::wstring& name, const std::wstring& card) {
    return programFolder + L"qrcode\\" + SafePathComponent(name) + L"(" + SafePathComponent(card) + L").bmp";
}
