#pragma once
// What the headless suites of the attendance pages share: the language
// layer of the client, the pages' messages taken by the message sink instead
// of a message box (the sink answers OK), and reading and writing a
// dialog's control texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CLanguage.h"
#include "manager/schedules/PageKit.h"

namespace attendance_test {

inline std::vector<std::wstring>& Messages() {
    static std::vector<std::wstring> messages;
    return messages;
}

struct HeadlessPages : ::testing::Test {
    static void SetUpTestSuite() { CLanguage::instance()->InitLanguage(1, nullptr); }
    void SetUp() override {
        attendance::SetMessageSink(&Sink);
        Messages().clear();
    }
    void TearDown() override { attendance::SetMessageSink(nullptr); }
    static int Sink(const std::wstring& text, UINT) {
        Messages().push_back(text);
        return IDOK;
    }
};

inline std::wstring Text(CWnd& w, int id) {
    CString s;
    w.GetDlgItemText(id, s);
    return s.GetString();
}
inline void Put(CWnd& w, int id, const std::wstring& text) { w.SetDlgItemText(id, CString(text.c_str())); }

}  // namespace attendance_test
