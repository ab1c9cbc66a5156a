#pragma once
// A page of the attendance pane listing records with a modify (2026) and a
// delete (2027) button per row under a tool bar whose item 0 reloads and
// item 1 adds. The template's buttons stay hidden: 1017 reloads (the pane's
// reload command), 1018 adds, 1058 (delete the selected) does nothing.
// UI thread only.
#include <initializer_list>

#include "manager/schedules/PageKit.h"

namespace attendance {

class RowEditPage : public EmbeddedPage {
public:
    ZBButtonListCtrl& List() { return list_; }

protected:
    explicit RowEditPage(UINT templateId) : EmbeddedPage(templateId) {}

    // Translates the template, hides its buttons, makes the list (rows 30
    // high; the last two columns carry the row buttons) and the tool bar,
    // lays them out and reloads.
    void SetUpPage(std::initializer_list<Column> columns);
    // A store's end: a failed call reported, else the page reloads.
    void AfterStore(int result);

    virtual void Reload() = 0;
    virtual void Add() = 0;
    virtual void Modify(int row) = 0;
    virtual void Delete(int row) = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    ZBToolBar bar_;
    ZBButtonListCtrl list_;
};

}  // namespace attendance
