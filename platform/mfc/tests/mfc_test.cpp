// CString; the dialogs' tests are in dialog_test.cpp (they need the test templates).
#include <gtest/gtest.h>

#include "platform/mfc/afxwin.h"

namespace {
TEST(Mfc, CStringFormatsWideAndNarrowText) {
    CString s;
    s.Format(L"%ls:%d:%s", L"port", 5000, "ok");
    EXPECT_EQ(s, L"port:5000:ok");
    std::wstring longText(5000, L'x');
    s.Format(L"%ls", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5000);
}
}  // namespace
