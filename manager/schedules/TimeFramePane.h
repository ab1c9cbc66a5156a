#pragma once
// The time frames page of the attendance pane (CTimeFramePane, template 414)
// and its editor (CTimeFrameParam, template 424). The page lists the
// server's time frames (at most 32 kept) with a modify and a delete button
// per row; its tool bar reloads and adds. UI thread only.
#include <array>

#include "manager/schedules/PageKit.h"

class CTimeFrameParam : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 424;
    // add: 1 add, 0 edit; list/count: the page's records (the name check).
    CTimeFrameParam(int add, const TIMEFRAME_UNIT* list, int count, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // The record of the dialog's values (id 0).
    TIMEFRAME_UNIT ToTimeFrame() const { return attendance::ToTimeFrame(values); }

    attendance::TimeFrameInput values;  // in: the edited frame; out: what OK took
    int editedId = 0;

private:
    void Read();
    const TIMEFRAME_UNIT* list_;
    int count_;
    std::string acceptedName_;
};

class CTimeFramePane : public attendance::EmbeddedPage {
public:
    static constexpr UINT IDD = 414;
    CTimeFramePane() : EmbeddedPage(IDD) {}

    BOOL OnInitDialog() override;
    void LoadTimeFrames();
    void OnAddTimeFrame();
    void OnModify(int row);
    void OnDelete(int row);

    ZBButtonListCtrl& List() { return list_; }
    int Count() const { return count_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    TIMEFRAME_UNIT* RecordOfRow(int row) const;
    ZBToolBar bar_;
    ZBButtonListCtrl list_;
    // Room for what the server's call may write; the first 32 are kept.
    std::array<TIMEFRAME_UNIT, attendance::kTimeFrameReplyRecords> records_{};
    int count_ = 0;
};
