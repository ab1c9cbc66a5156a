#pragma once
// A list view (report style, grid lines, full-row select, info tips) that
// sorts by a header click with one rule for every column: texts of ASCII
// digits only compare as numbers, others ordinally. Every row carries a
// CSortItem that the list owns (deleted with the row). Unlike CListCtrlEx,
// the sort direction is one flag for the whole process.
#include <vector>

#include "platform/mfc/afxcmn.h"

class CListViewEx : public CListView {
    DECLARE_DYNCREATE(CListViewEx)
public:
    // A row's sort text.
    class CSortItem {
    public:
        explicit CSortItem(const CString& text = CString()) : m_text(text) {}
        virtual ~CSortItem() = default;
        CString m_text;
    };

    CListViewEx() = default;

    // The view's window, then report style with the extended style 0x421.
    BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    // The check-all box of the first header cell (a derived view makes it);
    // the first heading, now or inserted later, keeps clear of it.
    BOOL CreateHeaderCheck();

    void SortByColumn(int column);
    static int CALLBACK CompareAscending(LPARAM a, LPARAM b, LPARAM list);
    static int CALLBACK CompareDescending(LPARAM a, LPARAM b, LPARAM list);
    // The process-wide direction of the next sort (true: ascending).
    static bool& NextAscending();

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    std::vector<int> m_excludedColumns;
    CButton m_headerCheck;
    int m_checkAllState = 0;

protected:
    ~CListViewEx() override = default;
    void PlaceHeaderCheck();
};
