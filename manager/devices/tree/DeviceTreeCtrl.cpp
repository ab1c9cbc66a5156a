/*
 * Fills a small tree with devices from the device map and spreads a check mark from a parent to
 * the items below it. Each device item carries its CIDevice pointer as item data while the root
 * carries 0, and both the collecting and the spreading of checks rely on that difference.
 * EnableCheckRoot has to run before LoadDevices when check boxes are wanted, because the load
 * settles at its start where the devices hang. The items hold plain pointers, so the devices must
 * outlive them.
 */
#include "manager/devices/tree/DeviceTreeCtrl.h"

#include <cstdio>
#include <functional>
#include <mutex>

#include "common/CLanguage.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/devices/tree/TreeImages.h"

namespace {
constexpr uint32_t kKindDoorStation = 3, kKindGroup = 9;
}

std::wstring SelectAllText() {
    wchar_t key[32];
    // For id 100081 the key reads 0-0-100081; a missing entry and an empty one both end in the
    // English text.
    std::swprintf(key, 32, L"%01d-0-%u", 0, DeviceTreeCtrl::kSelectAllString);
    const std::wstring* text = CLanguage::instance()->Find(key);
    return text && !text->empty() ? *text : std::wstring(L"Select All");
}

void DeviceTreeCtrl::BuildImages() {
    if (m_images.GetSafeHandle()) m_images.DeleteImageList();
    m_images.Create(24, 24, ILC_COLOR32 | ILC_MASK, 0, 3);
    // Items name their image by index, so this order is fixed: 0 for icon-model stations, 1 for
    // groups and the root, 2 for other stations.
    for (int skinId : {59, 61, 141}) AddTreeImage(m_images, skinId);
    SetImageList(&m_images, TVSIL_NORMAL);
}

void DeviceTreeCtrl::EnableCheckRoot(int) {
    // Off and on again so that the check images are made anew.
    ModifyStyle(TVS_CHECKBOXES, 0);
    ModifyStyle(0, TVS_CHECKBOXES);
    if (!m_root) {
        const std::wstring text = SelectAllText();
        // Item data 0 marks the root as no device, so CheckedDevices leaves it out even when it is
        // checked.
        m_root = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text.c_str(), 1, 1, 0, 0, 0,
                            TVI_ROOT, TVI_FIRST);
    }
    m_checkMode = 1;
}

HTREEITEM DeviceTreeCtrl::Parent() const { return m_checkMode && m_root ? m_root : TVI_ROOT; }

int DeviceTreeCtrl::LoadDevices(const DeviceMap* map, int withGroups) {
    m_withGroups = static_cast<uint8_t>(withGroups ? 1 : 0);
    BuildImages();
    if (!map) return 0;
    HTREEITEM parent = Parent();
    for (HTREEITEM item = parent == TVI_ROOT ? GetRootItem() : GetChildItem(parent); item;) {
        // Fetch the sibling first: the item's handle is no longer valid after DeleteItem.
        HTREEITEM next = GetNextSiblingItem(item);
        if (item != m_root) DeleteItem(item);
        item = next;
    }
    auto add = [&](CIDevice* device, int image) {
        InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, device->GetName().c_str(), image, image, 0,
                   0, reinterpret_cast<LPARAM>(device), parent, TVI_LAST);
        if (parent != TVI_ROOT) Expand(parent, TVE_EXPAND);
    };
    std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
    // Two passes put the groups ahead of the stations, since each insertion goes to the end.
    if (m_withGroups)
        for (const auto& [id, device] : *map)
            if (device && (device->GetType() & 0xFF) == kKindGroup) add(device, 1);
    for (const auto& [id, device] : *map)
        if (device && (device->GetType() & 0xFF) == kKindDoorStation)
            add(device, IsDoorStationIconModel(device->GetType()) ? 0 : 2);
    if (HTREEITEM first = GetRootItem()) Select(first, TVGN_FIRSTVISIBLE);
    return 0;
}

std::vector<CIDevice*> DeviceTreeCtrl::CheckedDevices() const {
    std::vector<CIDevice*> out;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
        for (; item; item = GetNextSiblingItem(item)) {
            if (GetItemData(item) && GetCheck(item)) out.push_back(reinterpret_cast<CIDevice*>(GetItemData(item)));
            walk(GetChildItem(item));
        }
    };
    walk(GetRootItem());
    return out;
}

void DeviceTreeCtrl::PropagateCheck(HTREEITEM item) {
    if (!item) return;
    auto* device = reinterpret_cast<CIDevice*>(GetItemData(item));
    // The root is told by its handle because it has no device; a door station stops here.
    if (item != m_root && !(device && (device->GetType() & 0xFF) == kKindGroup)) return;
    const BOOL check = GetCheck(item);
    for (HTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c)) {
        SetCheck(c, check);
        for (HTREEITEM g = GetChildItem(c); g; g = GetNextSiblingItem(g)) SetCheck(g, check);
    }
}

BOOL DeviceTreeCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY || !m_checkMode) return CTreeCtrl::OnChildNotify(message, wParam, lParam, result);
    const NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Sent after the state has changed, so PropagateCheck reads the new check.
    if (hdr->code == TVN_ITEMCHANGED) {
        // Only a click on the check box itself spreads.
        const DWORD pos = ::GetMessagePos();
        // The casts keep the sign on monitors left of or above the primary one: 0xFFF6 becomes
        // -10, not 65526.
        POINT p{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
        ::ScreenToClient(m_hWnd, &p);
        UINT flags = 0;
        HTREEITEM item = HitTest(CPoint(p.x, p.y), &flags);
        if (item && (flags & TVHT_ONITEMSTATEICON)) PropagateCheck(item);
        if (result) *result = 0;
        return TRUE;
    }
    if (hdr->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
        LRESULT r = CDRF_DODEFAULT;
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
            r = CDRF_NOTIFYITEMDRAW;
        } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            // Selected and unselected items get the same colours, so a selection does not stand
            // out from the check marks.
            cd->clrText = ::GetSysColor(COLOR_WINDOWTEXT);
            cd->clrTextBk = ::GetSysColor(COLOR_WINDOW);
        }
        if (result) *result = r;
        return TRUE;
    }
    return CTreeCtrl::OnChildNotify(message, wParam, lParam, result);
}
