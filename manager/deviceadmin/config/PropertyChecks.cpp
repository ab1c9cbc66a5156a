/*
 * Judges the texts of property fields and reads door schedules. Each check returns a
 * PropertyRefusal that is false when the text passes, or else names a string id and the numbers or
 * character to fill in; nothing is shown here. Number texts are limited in length before they are
 * converted, so a long one cannot overflow.
 */
#include "manager/deviceadmin/config/PropertyChecks.h"

#include <cstdio>
#include <cwctype>

#include "manager/shell/ClientHelpers.h"

namespace {
// An empty text passes, so callers that need a number test for that themselves.
bool AllDigits(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}
PropertyRefusal Program(uint32_t id, wchar_t ch = 0) { return ProgramRefusal(id, ch); }
}  // namespace

PropertyRefusal ProgramRefusal(uint32_t id, wchar_t ch) {
    PropertyRefusal r;
    r.text = PropertyRefusal::Text::Program;
    r.id = id;
    r.ch = ch;
    return r;
}

std::wstring TrimBlanks(const std::wstring& text) {
    size_t a = 0, b = text.size();
    while (a < b && std::iswspace(static_cast<wint_t>(text[a]))) ++a;
    while (b > a && std::iswspace(static_cast<wint_t>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

unsigned DigitsValue(const std::wstring& text) {
    // Nine digits at most keep the value below 2^32. A result of 0 means either "0" or no number.
    if (text.empty() || text.size() > 9 || !AllDigits(text)) return 0;
    return static_cast<unsigned>(std::wcstoul(text.c_str(), nullptr, 10));
}

PropertyRefusal CheckLoginUser(const std::wstring& user) {
    if (user.empty()) return Program(215);
    wchar_t bad = FindInvalidNameChar(user.c_str());
    if (!bad) bad = FindInvalidAccountChar(user.c_str());
    return bad ? Program(250, bad) : PropertyRefusal{};
}

PropertyRefusal CheckNumberRange(const std::wstring& text, unsigned lo, unsigned hi) {
    // The text is tested first because DigitsValue gives 0 for letters, which would pass with lo
    // at 0.
    const bool ok =
        !text.empty() && text.size() <= 9 && AllDigits(text) && DigitsValue(text) >= lo && DigitsValue(text) <= hi;
    if (ok) return {};
    PropertyRefusal r;
    r.text = PropertyRefusal::Text::Public;
    r.id = 100055;
    r.first = std::to_wstring(lo);
    r.second = std::to_wstring(hi);
    return r;
}

PropertyRefusal CheckDoorPin(const std::wstring& pin) {
    if (pin.size() <= 8 && AllDigits(pin)) return {};
    PropertyRefusal r;
    r.text = PropertyRefusal::Text::LabelThenPublic;
    r.id = 100059;
    r.first = L"8";
    return r;
}

PropertyRefusal CheckEmergencyPassword(const std::wstring& password) {
    // Length goes first: nine letters get 416, not 465.
    if (password.size() > 8) {
        PropertyRefusal r;
        r.text = PropertyRefusal::Text::LabelThenMaxLength;
        r.id = 416;
        r.first = L"8";
        return r;
    }
    return AllDigits(password) ? PropertyRefusal{} : Program(465);
}

PropertyRefusal CheckNameCharacters(const std::wstring& name) {
    const wchar_t bad = FindInvalidNameChar(name.c_str());
    return bad ? Program(250, bad) : PropertyRefusal{};
}

// Text before the first comma is skipped, as are triples that do not parse. For day 1,
// "x,1@800@1200,1@0@0,2@900@1700" gives one span, 800 to 1200; slots past the returned count stay
// untouched.
int DoorScheduleSpans(const std::string& text, int day, DoorSpan* spans, int capacity) {
    int count = 0;
    size_t at = text.find(',');
    while (at != std::string::npos && count < capacity) {
        const size_t next = text.find(',', at + 1);
        const std::string triple = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        int d = -1, s = 0, e = 0;
        if (std::sscanf(triple.c_str(), "%d@%d@%d", &d, &s, &e) == 3 && d == day && (s != 0 || e != 0))
            spans[count++] = {s, e};
        at = next;
    }
    return count;
}
