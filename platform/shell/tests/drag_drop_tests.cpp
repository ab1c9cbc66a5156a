// OLE drag and drop between two windows of the process: a data object with
// the device tree's payload (CF_TEXT, a tag and a pointer valid in this
// process), a target that accepts only tagged data, and the drag driven by
// injected mouse and keys.
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell/ole2.h"
#include "platform/ui/tests/headless.h"

using namespace uitest;

namespace {

// ---- a data object of one CF_TEXT block ------------------------------------------------------------
class TextData final : public IDataObject {
public:
    explicit TextData(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    HRESULT QueryInterface(REFIID riid, void** o) override {
        // Only the two interfaces implemented here are answered. A refused request leaves the
        // output pointer untouched.
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDataObject)) return E_NOINTERFACE;
        *o = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // lives on the test's stack
    HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
        // Asking QueryGetData first turns away a null request or another format before anything is
        // allocated.
        if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes_.size());
        // A movable block has no fixed address until it is locked, so the bytes are copied between
        // lock and unlock.
        std::memcpy(GlobalLock(g), bytes_.data(), bytes_.size());
        GlobalUnlock(g);
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = g;
        // With no release object, ReleaseStgMedium frees the handle itself. The receiver therefore
        // owns this block, and each call has to hand out a fresh copy of bytes_.
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* f) override {
        // tymed is a bit mask, so a request that lists global memory among other media is accepted
        // as well.
        return f && f->cfFormat == CF_TEXT && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
    // The starting count of 1 stands for the owner on the stack. Release only counts and never
    // deletes.
    ULONG refs = 1;

private:
    std::vector<unsigned char> bytes_;
};

// Drops while the left button is held; Escape cancels (MFC's default source).
class Source final : public IDropSource {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Fixed counts will do, because the source is a member of the fixture and its life does not
    // depend on references.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
        // Escape is checked before the button, so it cancels whatever the button state is.
        if (escape) return DRAGDROP_S_CANCEL;
        return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD effect) override {
        feedback.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    std::vector<DWORD> feedback;
};

// Accepts data whose first two bytes are 0xF8 0xF8 with the move effect
// (as the players answer a copy-only drag), refuses anything else.
class Target final : public IDropTarget {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
        events.push_back("enter");
        // One target can see several drags, so the answer of an earlier one must not carry over
        // when GetData fails.
        accept = false;
        FORMATETC f{static_cast<CLIPFORMAT>(CF_TEXT), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM m{};
        if (data->GetData(&f, &m) == S_OK) {
            const auto* p = static_cast<const unsigned char*>(GlobalLock(m.hGlobal));
            // The size is checked first because 2 tag bytes and 4 payload bytes are read, 6 in
            // all. A shorter block is refused before p is read.
            accept = GlobalSize(m.hGlobal) >= 6 && p[0] == 0xF8 && p[1] == 0xF8;
            // The value starts at offset 2, so it is copied bytewise rather than read through a
            // pointer that may be misaligned.
            if (accept) std::memcpy(&device, p + 2, 4);
            GlobalUnlock(m.hGlobal);
            // This frees the block made by TextData::GetData, so p must not be used after it.
            ReleaseStgMedium(&m);
        }
        *effect = accept ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
        at = pt;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL pt, DWORD* effect) override {
        *effect = accept ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
        // Moves update the position but add no event, which keeps the expected event lists
        // independent of how often the drag loop calls this.
        at = pt;
        return S_OK;
    }
    HRESULT DragLeave() override {
        events.push_back("leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject*, DWORD, POINTL pt, DWORD* effect) override {
        // The data is not read again: the answer and the device value are those DragEnter stored.
        events.push_back("drop");
        *effect = accept ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
        at = pt;
        return S_OK;
    }
    ULONG refs = 1;
    bool accept = false;
    uint32_t device = 0;
    POINTL at{};
    std::vector<std::string> events;
};

// Two windows of 200 by 150 stand side by side, the source over x 100 to 300 and the target over x
// 400 to 600, with a gap of 100 between them. The injected coordinates in the tests depend on this
// layout.
class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        source_ = Painted::Create(WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
        target_ = Painted::Create(WS_POPUP | WS_VISIBLE, 400, 100, 200, 150);
        Pump();
    }
    void TearDown() override {
        DestroyWindow(source_);
        DestroyWindow(target_);
        Pump();
        OleUninitialize();
    }
    // The left button goes down on the source; then the steps happen inside the drag loop.
    HRESULT Drag(IDataObject* data, const std::function<void()>& steps, DWORD* effect) {
        const POINT start{150, 150};
        kdx::ui::InjectMouseMove(start);
        kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, start);
        // The press is handled before the steps add their input, so the drag starts with the
        // button already down.
        Pump();
        // The steps only inject input and do not pump, so their events are left for the loop
        // inside DoDragDrop.
        steps();
        // Only copy is offered here, while the target answers with move.
        return DoDragDrop(data, &src_, DROPEFFECT_COPY, effect);
    }
    // Builds the 6 bytes Target looks for. On a little-endian machine 0x12345678 becomes F8 F8 78
    // 56 34 12, and DragEnter copies the last four back in the same byte order.
    static std::vector<unsigned char> Payload(uint32_t device) {
        std::vector<unsigned char> b(6, 0);
        b[0] = b[1] = 0xF8;
        std::memcpy(b.data() + 2, &device, 4);
        return b;
    }
    HWND source_ = nullptr, target_ = nullptr;
    Source src_;
};

TEST_F(DragDropTest, RegistrationRules) {
    Target t;
    EXPECT_EQ(RegisterDragDrop(target_, &t), S_OK);
    // Registration holds one reference, 1 + 1 = 2. The two failing calls below must not add
    // another, or the revoke would not bring the count back to 1.
    EXPECT_EQ(t.refs, 2u);
    EXPECT_EQ(RegisterDragDrop(target_, &t), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(0x7777), &t), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RevokeDragDrop(target_), S_OK);
    EXPECT_EQ(t.refs, 1u);
    EXPECT_EQ(RevokeDragDrop(target_), DRAGDROP_E_NOTREGISTERED);
    // A window that goes away lets its target go.
    HWND temp = Painted::Create(WS_POPUP, 0, 0, 10, 10);
    ASSERT_EQ(RegisterDragDrop(temp, &t), S_OK);
    DestroyWindow(temp);
    EXPECT_EQ(t.refs, 1u);
    // Without OLE on the thread there are no drop targets.
    OleUninitialize();
    EXPECT_EQ(RegisterDragDrop(target_, &t), E_OUTOFMEMORY);
    // The fixture's OleInitialize was undone above, so it is repeated to give the call in TearDown
    // its counterpart.
    OleInitialize(nullptr);
}

TEST_F(DragDropTest, TaggedDataDropsOnTheTarget) {
    Target t;
    ASSERT_EQ(RegisterDragDrop(target_, &t), S_OK);
    TextData data(Payload(0x12345678));
    DWORD effect = 0;
    const HRESULT hr = Drag(
        &data,
        [] {
            // x = 300 is the first column past the source (100 + 200) and lies in the gap, so only
            // the second move, to 450, enters the target.
            kdx::ui::InjectMouseMove(POINT{300, 160});
            kdx::ui::InjectMouseMove(POINT{450, 160});
            kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, POINT{450, 160});
        },
        &effect);
    // The released button makes Source::QueryContinueDrag return the drop code, and the accepting
    // target lets it stand.
    EXPECT_EQ(hr, DRAGDROP_S_DROP);
    // The target's answer reaches the caller as given, although only copy was allowed.
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    EXPECT_EQ(t.events, (std::vector<std::string>{"enter", "drop"}));
    EXPECT_EQ(t.device, 0x12345678u);
    // The point is in screen coordinates; relative to the target window it would be 50, 60.
    EXPECT_EQ(t.at.x, 450);
    EXPECT_EQ(t.at.y, 160);
    EXPECT_FALSE(src_.feedback.empty());
    EXPECT_EQ(GetCapture(), nullptr);
    // The registration refers to a target on this stack frame, so it has to end before t does.
    RevokeDragDrop(target_);
}

TEST_F(DragDropTest, RefusedDataAndEscapeCancel) {
    Target t;
    ASSERT_EQ(RegisterDragDrop(target_, &t), S_OK);
    // Six bytes pass the length check, so the missing tag alone causes the refusal.
    TextData other(std::vector<unsigned char>{'a', 'b', 'c', 0, 0, 0});
    // A nonzero start value shows that the call really writes the effect.
    DWORD effect = 7;
    EXPECT_EQ(Drag(
                  &other,
                  [] {
                      kdx::ui::InjectMouseMove(POINT{450, 160});
                      kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, POINT{450, 160});
                  },
                  &effect),
              DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    // Releasing the button over a target that answered none gives a leave instead of a drop, and
    // the whole drag counts as cancelled.
    EXPECT_EQ(t.events, (std::vector<std::string>{"enter", "leave"}));
    t.events.clear();
    // This data would be accepted, so the second cancel can only come from Escape. The button
    // stays down throughout.
    TextData tagged(Payload(1));
    EXPECT_EQ(Drag(
                  &tagged,
                  [] {
                      kdx::ui::InjectMouseMove(POINT{450, 160});
                      kdx::ui::InjectKey(VK_ESCAPE, true);
                  },
                  &effect),
              DRAGDROP_S_CANCEL);
    EXPECT_EQ(t.events, (std::vector<std::string>{"enter", "leave"}));
    // Both are released again so that no pressed key or button reaches the next test.
    kdx::ui::InjectKey(VK_ESCAPE, false);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, POINT{450, 160});
    Pump();
    RevokeDragDrop(target_);
}

}  // namespace
