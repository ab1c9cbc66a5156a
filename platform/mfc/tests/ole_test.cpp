// MFC's OLE drag and drop inside the process: a device-tree style source
// (a 6-byte CF_TEXT block with a tag) dragged onto a player style drop
// target, driven by injected mouse and keys; refusals, cancellation and
// the registration's life with its window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/CWinApp.h"
#include "platform/mfc/afxole.h"
#include "platform/ui/tests/headless.h"

namespace {

using uitest::Pump;

// Accepts blocks that start with the tag 0xF8 0xF8 with the move effect.
class PlayerTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
        events.push_back("enter");
        enteredAt = point;
        accept = false;
        if (HGLOBAL block = data->GetGlobalData(CF_TEXT)) {
            const auto* p = static_cast<const unsigned char*>(GlobalLock(block));
            accept = GlobalSize(block) >= 6 && p[0] == 0xF8 && p[1] == 0xF8;
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return accept ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override {
        return accept ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd*) override { events.push_back("leave"); }
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
        events.push_back("drop");
        droppedOn = wnd ? wnd->m_hWnd : nullptr;
        droppedAt = point;
        droppedEffect = effect;
        HGLOBAL block = data->GetGlobalData(CF_TEXT);
        if (!block) return FALSE;
        std::memcpy(&device, static_cast<const unsigned char*>(GlobalLock(block)) + 2, 4);
        GlobalUnlock(block);
        GlobalFree(block);
        return TRUE;
    }
    std::vector<std::string> events;
    bool accept = false;
    uint32_t device = 0;
    HWND droppedOn = nullptr;
    CPoint enteredAt, droppedAt;
    DROPEFFECT droppedEffect = DROPEFFECT_NONE;
};

HGLOBAL Payload(uint8_t tag, uint32_t device) {
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 6);
    auto* p = static_cast<unsigned char*>(GlobalLock(block));
    p[0] = p[1] = tag;
    std::memcpy(p + 2, &device, 4);
    GlobalUnlock(block);
    return block;
}

class OleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxOleInit());  // as the programs start
        ASSERT_TRUE(tree_.CreateEx(0, L"tree", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr));
        ASSERT_TRUE(player_.CreateEx(0, L"player", WS_POPUP | WS_VISIBLE, 400, 100, 200, 150, nullptr));
        Pump();
    }
    void TearDown() override {
        tree_.DestroyWindow();
        player_.DestroyWindow();
        Pump();
        OleUninitialize();
    }
    // The left button goes down on the tree; `moves` end at `to`, where the
    // button goes up (or Escape is pressed) inside the drag loop.
    static DROPEFFECT Drag(COleDataSource& source, POINT to, bool escape = false) {
        kdx::ui::InjectMouseMove(POINT{150, 150});
        kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, POINT{150, 150});
        Pump();
        kdx::ui::InjectMouseMove(POINT{300, 160});
        kdx::ui::InjectMouseMove(to);
        if (escape)
            kdx::ui::InjectKey(VK_ESCAPE, true);
        else
            kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, to);
        const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY);
        if (escape) {
            kdx::ui::InjectKey(VK_ESCAPE, false);
            kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, to);
            Pump();
        }
        return effect;
    }
    CWnd tree_, player_;
};

TEST_F(OleTest, TaggedBlockDropsOnThePlayer) {
    PlayerTarget target;
    ASSERT_TRUE(target.Register(&player_));
    EXPECT_FALSE(target.Register(&player_));  // once per target
    COleDataSource source;
    source.CacheGlobalData(CF_TEXT, Payload(0xF8, 0x12345678));
    EXPECT_EQ(Drag(source, POINT{450, 160}), DROPEFFECT_MOVE);
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter", "drop"}));
    EXPECT_EQ(target.device, 0x12345678u);
    EXPECT_EQ(target.droppedOn, player_.m_hWnd);
    EXPECT_EQ(target.droppedAt.x, 50);  // client coordinates
    EXPECT_EQ(target.droppedAt.y, 60);
    EXPECT_EQ(target.droppedEffect, DROPEFFECT_MOVE);
    // The source's block is still its own: a second drag offers it again.
    target.events.clear();
    EXPECT_EQ(Drag(source, POINT{460, 170}), DROPEFFECT_MOVE);
    EXPECT_EQ(target.device, 0x12345678u);
}

TEST_F(OleTest, RefusalsAndCancel) {
    PlayerTarget target;
    ASSERT_TRUE(target.Register(&player_));
    COleDataSource untagged;
    untagged.CacheGlobalData(CF_TEXT, Payload('a', 1));
    EXPECT_EQ(Drag(untagged, POINT{450, 160}), DROPEFFECT_NONE);
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter", "leave"}));
    // Only the text format is offered.
    COleDataObject seen;
    seen.Attach(untagged.GetDataObject(), FALSE);
    EXPECT_TRUE(seen.IsDataAvailable(CF_TEXT));
    EXPECT_FALSE(seen.IsDataAvailable(CF_UNICODETEXT));
    EXPECT_EQ(seen.GetGlobalData(CF_UNICODETEXT), nullptr);
    seen.Detach();
    // Escape over an accepting target cancels.
    target.events.clear();
    COleDataSource tagged;
    tagged.CacheGlobalData(CF_TEXT, Payload(0xF8, 2));
    EXPECT_EQ(Drag(tagged, POINT{450, 160}, true), DROPEFFECT_NONE);
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(target.device, 0u);
    // Dropped where nobody listens.
    target.events.clear();
    EXPECT_EQ(Drag(tagged, POINT{700, 400}), DROPEFFECT_NONE);
    EXPECT_TRUE(target.events.empty());
}

TEST_F(OleTest, RegistrationFollowsTheWindowAndTheObject) {
    {
        PlayerTarget gone;
        ASSERT_TRUE(gone.Register(&player_));
    }  // the object's end revokes it: a new target may register
    PlayerTarget target;
    EXPECT_TRUE(target.Register(&player_));
    // A window that goes away takes its registration along; Revoke after it is harmless.
    player_.DestroyWindow();
    Pump();
    target.Revoke();
    // Without OLE on the thread nothing registers.
    OleUninitialize();
    PlayerTarget early;
    EXPECT_FALSE(early.Register(&tree_));
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    EXPECT_TRUE(early.Register(&tree_));
}

}  // namespace
