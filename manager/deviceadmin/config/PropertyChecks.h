#pragma once
// The checks of the door-station property page, each on its own so the page
// runs them in its order (fields that pass are stored as they pass) and the
// tests read them as tables. A refusal names the text to show and where the
// operator is led.
#include <cstdint>
#include <string>

struct PropertyRefusal {
    enum class Text { None, Program, Public, LabelThenPublic, LabelThenMaxLength } text = Text::None;
    uint32_t id = 0;             // the program or public string
    wchar_t ch = 0;              // the refused character (string 250)
    std::wstring first, second;  // the numbers filled into a public text
    explicit operator bool() const { return text != Text::None; }
};

// A refusal with a program string.
PropertyRefusal ProgramRefusal(uint32_t id, wchar_t ch = 0);

// A user of the stream or web login: empty (215), else the first character
// refused for names, then for accounts (250).
PropertyRefusal CheckLoginUser(const std::wstring& user);
// Digits only and lo..hi (an empty text fails): public 100055 with lo and hi.
PropertyRefusal CheckNumberRange(const std::wstring& text, unsigned lo, unsigned hi);
// A door PIN: digits only, at most 8 (empty passes): the label, ":", public 100059 with 8.
PropertyRefusal CheckDoorPin(const std::wstring& pin);
// An emergency password: at most 8 characters (the label, ":", 416, "8"),
// digits only (465); empty passes.
PropertyRefusal CheckEmergencyPassword(const std::wstring& password);
// A device name that is new: the first character names may not hold (250).
PropertyRefusal CheckNameCharacters(const std::wstring& name);

// Both ends of a text trimmed of white space.
std::wstring TrimBlanks(const std::wstring& text);
// The value of a text of digits (0 when it is not one).
unsigned DigitsValue(const std::wstring& text);

// A door schedule text: the spans of one day (at most 8), each as hhmm
// start and end; spans with both ends 0 are left out.
struct DoorSpan {
    int start = 0, end = 0;
};
int DoorScheduleSpans(const std::string& text, int day, DoorSpan* spans, int capacity);
