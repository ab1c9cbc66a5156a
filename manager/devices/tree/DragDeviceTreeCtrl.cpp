/*
 * Builds the navigation tree from the page table and the user's rights, hangs the devices below
 * its video node, and turns mouse actions and menu commands into frame messages or callbacks. Item
 * data has two meanings: a device pointer below the video node, a page number on the function
 * items, so code must settle where an item sits before it reads the data. BuildFunctionTree should
 * run before InsertDevice, which falls back to the top level while there is no video node. The
 * last clicked item is kept as shared state, because a menu command arrives later as a separate
 * message and acts on that item.
 */
#include "manager/devices/tree/DragDeviceTreeCtrl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/CLanguage.h"
#include "manager/devices/CIDevice.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/chrome/MenuEx.h"
#include "manager/devices/tree/TreeImages.h"
#include "manager/devices/tree/src/TreeText.h"
#include "platform/mfc/afxole.h"

namespace {

// Skin image ids of the image list, by index.
constexpr int kSkinImages[] = {106, 107, 59,  61,  77,  76,  97,  98,  109, 110, 111, 113, 112, 114, 108, 115, 116,
                               125, 126, 127, 129, 130, 141, 142, 143, 144, 145, 151, 156, 157, 158, 159, 160, 161};

constexpr uint32_t kKindDoorStation = 3, kKindGroup = 9;
// The low byte of the type is the kind and the next byte the model: 0x0203 is kind 3, model 2.
uint32_t KindOf(const CIDevice* d) { return d->GetType() & 0xFF; }

void PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) {
    // Posting returns before the frame has acted, so a device pointer sent this way must stay
    // valid until the message is handled. Without a frame window the message is dropped.
    if (HWND frame = g_hMainFrameWnd.load()) ::PostMessageW(frame, message, wParam, lParam);
}

int CALLBACK CompareByAddress(LPARAM a, LPARAM b, LPARAM) {
    const uint32_t ka = HostSortKey(reinterpret_cast<CIDevice*>(a)->GetHost());
    const uint32_t kb = HostSortKey(reinterpret_cast<CIDevice*>(b)->GetHost());
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// Only the first characters count; equal ones leave the order to the sort.
int CALLBACK CompareByName(LPARAM a, LPARAM b, LPARAM) {
    const std::wstring& na = reinterpret_cast<CIDevice*>(a)->GetName();
    const std::wstring& nb = reinterpret_cast<CIDevice*>(b)->GetName();
    // An empty name counts as character 0 and so comes before the others.
    const wchar_t ca = na.empty() ? 0 : na[0], cb = nb.empty() ? 0 : nb[0];
    return cb < ca ? 1 : -1;
}

}  // namespace

bool IsDoorStationIconModel(uint32_t type) {
    switch ((type >> 8) & 0xFF) {
    case 2:
    case 4:
    case 6:
    case 7:
    case 8: return true;
    default: return false;
    }
}

// The checks run by priority: group, viewing, the given state, then the link status. For an
// icon-model station with state 5 and link status 2, the first lookup finds nothing and the second
// gives image 7. The result is -1 when neither value is known.
int DeviceTreeImage(uint32_t type, bool viewing, uint32_t state, uint32_t linkStatus) {
    if ((type & 0xFF) == kKindGroup) return -1;
    const bool station = IsDoorStationIconModel(type);
    if (viewing) return station ? 4 : 26;
    auto pick = [station](uint32_t s) -> int {
        switch (s) {
        case 0:
        case 12: return station ? 6 : 23;
        case 6:
        case 11: return station ? 20 : 25;
        case 2:
        case 10: return station ? 7 : 24;
        // -2 means "not in the table" inside this function and is turned into -1 before it
        // returns.
        default: return -2;
        }
    };
    int image = pick(state);
    if (image == -2) image = pick(linkStatus);
    return image == -2 ? -1 : image;
}

uint32_t HostSortKey(const std::wstring& host) {
    uint32_t key = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        uint32_t value = 0;
        while (pos < host.size() && host[pos] >= L'0' && host[pos] <= L'9') {
            value = value * 10 + static_cast<uint32_t>(host[pos] - L'0');
            // The cap keeps the next multiplication by ten within 32 bits, however many digits
            // follow.
            if (value > 0xFFFFFF) value = 0xFFFFFF;
            ++pos;
        }
        // Just the low eight bits are kept, so a part of 300 counts as 44.
        key = (key << 8) | (value & 0xFF);
        // Any other character is not skipped, so the remaining parts become 0; a host that starts
        // with a letter gets key 0.
        if (pos < host.size() && host[pos] == L'.') ++pos;
    }
    return key;
}

CDragDeviceTreeCtrl::~CDragDeviceTreeCtrl() = default;

BOOL CDragDeviceTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CTreeCtrl::Create(style, rect, parent, id)) return FALSE;
    m_images.Create(24, 24, ILC_COLOR32 | ILC_MASK, 0, 4);
    // A position in kSkinImages is the image index used elsewhere, for example 4 for skin image 77
    // and 22 for 141. Reordering the array would change the icons picked by DeviceTreeImage and
    // InsertDevice.
    for (int skinId : kSkinImages) AddTreeImage(m_images, skinId);
    SetImageList(&m_images, TVSIL_NORMAL);
    return TRUE;
}

HTREEITEM CDragDeviceTreeCtrl::AddItem(int textId, const wchar_t* fallback, int image, LPARAM data, HTREEITEM parent) {
    const std::wstring text = devtree::ClientText(static_cast<uint32_t>(textId), fallback);
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text.c_str(), image, image, 0, 0, data,
                      parent, TVI_LAST);
}

void CDragDeviceTreeCtrl::BuildFunctionTree(const DeviceMap* map) {
    // Without a server object the rights are 0, which lets no item through and leaves no video
    // node either.
    BuildFunctionTree(map, g_pEntranceGuardServer ? g_pEntranceGuardServer->Rights() : 0);
}

void CDragDeviceTreeCtrl::BuildFunctionTree(const DeviceMap* map, int32_t rights) {
    if (!map) return;
    // Kept for the right-click menu, which tests one of these bits later.
    m_rights = rights;
    m_videoNode = nullptr;
    m_lastClicked = nullptr;
    for (auto& s : m_sections) s = nullptr;
    int firstPage = 0;
    // Each heading, when one of its section's items is allowed, then those
    // items by their place; the video section ends with the device node.
    for (const TreeHeading& heading : m_pages.headings) {
        std::vector<TreeItem> items;
        for (const PageRow& row : m_pages.rows) {
            for (TreeItem item : row.tree) {
                // An entry without a page of its own opens the first page of its row; one without
                // a fallback text takes the row's whole title, id included.
                if (!item.page && row.pages.size() > 0) item.page = *row.pages.begin();
                if (!item.text.fallback) item.text = row.title;
                items.push_back(item);
            }
            int position = row.subPageTree.position;
            for (const SubPageRow& sub : row.subPages) {
                TreeItem item = row.subPageTree;
                // Sub-pages take consecutive places from the row's start: with position 5, three
                // of them get 5, 6 and 7.
                item.position = position++;
                item.page = sub.page;
                item.text = sub.title;
                items.push_back(item);
            }
        }
        // Rights of -1 allow everything; otherwise one shared bit is enough. With rights 0x5, an
        // item needing 0x4 stays and one needing 0x2 goes.
        std::erase_if(items, [&](const TreeItem& item) {
            return item.section != heading.section || !(rights == -1 || (rights & item.right));
        });
        if (items.empty()) continue;
        // The stable sort leaves items of equal position in table order.
        std::stable_sort(items.begin(), items.end(),
                         [](const TreeItem& a, const TreeItem& b) { return a.position < b.position; });
        const bool video = heading.section == TreeSection::Video;
        const auto section = static_cast<size_t>(heading.section);
        HTREEITEM& root = m_sections[section];
        // A section that appears under a second heading reuses its first root instead of getting
        // another.
        if (!root) root = AddItem(heading.text.id, heading.text.fallback, heading.image, heading.page, TVI_ROOT);
        for (const TreeItem& child : items) {
            AddItem(child.text.id, child.text.fallback, child.image, child.page, root);
            if (!firstPage) firstPage = child.page;
        }
        // Added after the page items so that it comes last; its data is 0 because it opens no
        // page.
        if (video) m_videoNode = AddItem(239, L"IP Camera", 3, 0, root);
        // Expanding works once there are children, so it follows the insertions.
        Expand(root, TVE_EXPAND);
        if (m_videoNode && video) Expand(m_videoNode, TVE_EXPAND);
    }
    // Opens the first allowed page in heading and position order; the post lets the build finish
    // before the frame reacts.
    if (firstPage) PostToFrame(WM_SHOW_PANE, static_cast<WPARAM>(firstPage), 0);
}

void CDragDeviceTreeCtrl::SelectPageItem(std::span<const int> pages) {
    if (!GetSafeHwnd()) return;
    // Device items carry their object, the video node none: neither shows a page.
    auto pageOf = [&](HTREEITEM item) {
        // A pointer cut down to int could equal a page number by chance, hence the 0 for these
        // items.
        return item == m_videoNode || IsUnderVideoNode(item) ? 0 : static_cast<int>(GetItemData(item));
    };
    auto shows = [&](HTREEITEM item) { return std::find(pages.begin(), pages.end(), pageOf(item)) != pages.end(); };
    // A selection that already fits stays as it is. If pages contains 0, a selected device or the
    // video node fits too.
    if (HTREEITEM selected = GetSelectedItem(); selected && shows(selected)) return;
    // The order of pages is a preference: the first one that has an item wins, even if a later one
    // stands higher in the tree.
    for (int page : pages) {
        if (page == 0) continue;
        std::vector<HTREEITEM> pending{GetRootItem()};
        while (!pending.empty()) {
            HTREEITEM item = pending.back();
            pending.pop_back();
            if (!item) continue;
            if (pageOf(item) == page) {
                // This does not make the frame switch pages, since WM_SHOW_PANE is posted from
                // OnClick and not on a selection change.
                SelectItem(item);
                return;
            }
            // The sibling is pushed before the child, so the child is popped first and the search
            // runs from top to bottom.
            pending.push_back(GetNextSiblingItem(item));
            pending.push_back(GetChildItem(item));
        }
    }
    SelectItem(nullptr);
}

HTREEITEM CDragDeviceTreeCtrl::InsertDevice(CIDevice* device) {
    if (!device) return nullptr;
    const uint32_t kind = KindOf(device);
    HTREEITEM parent = (kind == kKindDoorStation || kind == kKindGroup) ? m_videoNode : nullptr;
    // Other kinds go to the top level, as do stations and groups while the video node is absent.
    if (!parent) parent = TVI_ROOT;
    const int image = kind == kKindGroup ? 3 : (IsDoorStationIconModel(device->GetType()) ? 2 : 22);
    HTREEITEM item = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, device->GetName().c_str(),
                                image, image, 0, 0, reinterpret_cast<LPARAM>(device), parent, TVI_LAST);
    // Has to follow the insertion, because the icon update looks the item up by its device
    // pointer.
    UpdateDeviceIcon(device, device->GetLinkStatus());
    if (parent != TVI_ROOT) Expand(parent, TVE_EXPAND);
    return item;
}

void CDragDeviceTreeCtrl::UpdateDeviceIcon(CIDevice* device, uint32_t state) {
    if (!device) return;
    HTREEITEM item = FindDeviceItem(device);
    if (!item) return;
    const int image = DeviceTreeImage(device->GetType(), device->IsViewing() != 0, state, device->GetLinkStatus());
    // Both the normal and the selected image are set, so selecting the item does not change its
    // icon.
    SetItemImage(item, image, image);
}

void CDragDeviceTreeCtrl::UpdateDeviceName(CIDevice* device) {
    HTREEITEM item = FindDeviceItem(device);
    if (!item) return;
    const CString name(device->GetName().c_str());
    // Writes just on a difference, which spares the control an update when the name is the same.
    if (GetItemText(item) != name) SetItemText(item, name);
}

HTREEITEM CDragDeviceTreeCtrl::FindDeviceItem(CIDevice* device) const {
    if (!device) return nullptr;
    const uint32_t kind = KindOf(device);
    HTREEITEM parent = (kind == kKindDoorStation || kind == kKindGroup) ? m_videoNode : nullptr;
    // Depth first: an item, its children, then its next siblings.
    std::function<HTREEITEM(HTREEITEM)> walk = [&](HTREEITEM item) -> HTREEITEM {
        for (; item; item = GetNextSiblingItem(item)) {
            // Items are matched by object identity, not by name or address, so the caller must
            // pass the same object that was inserted.
            if (GetItemData(item) == reinterpret_cast<DWORD_PTR>(device)) return item;
            if (HTREEITEM found = walk(GetChildItem(item))) return found;
        }
        return nullptr;
    };
    // Uses the same parent rule as InsertDevice; without a video node, or for other kinds, the
    // whole tree is searched.
    return walk(parent ? GetChildItem(parent) : GetRootItem());
}

bool CDragDeviceTreeCtrl::IsUnderVideoNode(HTREEITEM item) const {
    // The null test on the video node matters: a top-level item has no parent, and null would
    // otherwise equal null.
    if (!item || !m_videoNode) return false;
    HTREEITEM parent = GetParentItem(item);
    // Covers two levels, the direct children and the children of a group.
    return parent == m_videoNode || (parent && GetParentItem(parent) == m_videoNode);
}

CIDevice* CDragDeviceTreeCtrl::DeviceOfItem(HTREEITEM item) const {
    // This guard keeps a page number from being cast to a device pointer.
    if (!IsUnderVideoNode(item)) return nullptr;
    return reinterpret_cast<CIDevice*>(GetItemData(item));
}

HTREEITEM CDragDeviceTreeCtrl::ItemAtCursor() const {
    // The position belongs to the message being handled, so a cursor that has moved on since does
    // not change the item hit.
    const DWORD pos = ::GetMessagePos();
    POINT p{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    ::ScreenToClient(m_hWnd, &p);
    return HitTest(CPoint(p.x, p.y));
}

void CDragDeviceTreeCtrl::OnClick() {
    HTREEITEM item = ItemAtCursor();
    if (!item) return;
    SelectItem(item);
    m_lastClicked = item;
    // The video node is selected and remembered for the menu, but has neither a page nor a device
    // to report.
    if (item == m_videoNode) return;
    if (CIDevice* device = DeviceOfItem(item)) {
        PostToFrame(WM_TREE_DEVICE_SELECTED, reinterpret_cast<WPARAM>(device), 0);
        return;
    }
    PostToFrame(WM_SHOW_PANE, static_cast<WPARAM>(GetItemData(item)), 0);
}

// True tells the control that the double click is dealt with; false leaves it the default
// expanding or collapsing.
bool CDragDeviceTreeCtrl::OnDoubleClick() {
    HTREEITEM item = ItemAtCursor();
    if (!item) return false;
    if (!GetParentItem(item)) return false;  // a section root expands or collapses
    CIDevice* device = DeviceOfItem(item);
    if (!device || KindOf(device) == kKindGroup) return true;
    if (IsModelWithoutVideo(device->GetType())) {
        const std::wstring text = devtree::ClientText(kTextNoPreview, L"设备不支持预览");
        MessageBox(text.c_str(), devtree::AppTitle().c_str(), MB_OK);
        return true;
    }
    // Sent rather than posted, so this waits until the frame has handled the request.
    if (HWND frame = g_hMainFrameWnd.load())
        ::SendMessageW(frame, WM_SHOW_DEVICE_LIVE, reinterpret_cast<WPARAM>(device), 0);
    return true;
}

void CDragDeviceTreeCtrl::OnBeginDrag(HTREEITEM item) {
    if (!item) return;
    SelectItem(item);
    CIDevice* device = DeviceOfItem(item);
    // Groups, page items and models without video can be selected this way but not dragged.
    if (!device || KindOf(device) != kKindDoorStation || IsModelWithoutVideo(device->GetType())) return;
    const auto payload = MakeDeviceDragData(device);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, payload.size());
    if (!block) return;
    if (void* p = ::GlobalLock(block)) {
        std::memcpy(p, payload.data(), payload.size());
        ::GlobalUnlock(block);
    }
    COleDataSource source;
    // From here the data source owns the block, so it is not freed here.
    source.CacheGlobalData(CF_TEXT, block);
    // Runs its own loop and returns when the drag has ended.
    source.DoDragDrop(DROPEFFECT_COPY);
}

void CDragDeviceTreeCtrl::OnRightClick() {
    HTREEITEM item = ItemAtCursor();
    if (!item) return;
    // Remembered without being selected, and before the test below, so a page item replaces the
    // earlier target even though it gets no menu.
    m_lastClicked = item;
    if (item != m_videoNode && !IsUnderVideoNode(item)) return;
    HMENU sortMenu = ::CreatePopupMenu();
    ::AppendMenuW(sortMenu, MF_STRING, kCmdSortByAddress, L"按地址排序");
    ::AppendMenuW(sortMenu, MF_STRING, kCmdSortByName, L"按名称排序");
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sortMenu), L"设备排序");
    // Needs bit 0x4 or full rights, as taken over by the last BuildFunctionTree.
    if (m_rights == -1 || (m_rights & 0x4)) ::AppendMenuW(menu, MF_STRING, kCmdDeviceConfig, L"设备配置");
    ::AppendMenuW(menu, MF_STRING, kCmdRefreshChannels, L"刷新通道");
    ::AppendMenuW(menu, MF_STRING, kCmdSeveralDoors, L"立即开启或关闭多个门");
    // The items of pop-up 4 of menu 178: their texts come from its keys.
    CLanguage::instance()->TranslateSubMenu(menu, L"178", (L"1-178-|" + std::to_wstring(kTreeMenuPopup)).c_str());
    // The client's flat owner-drawn look: the copy takes the menu over and
    // destroys it; the tree's default owner-draw handling draws its items.
    CMenuEx drawn;
    drawn.m_popup = TRUE;
    drawn.CopyFrom(menu);
    POINT p;
    ::GetCursorPos(&p);
    // No command is returned here; the choice reaches WindowProc as WM_COMMAND, and RunCommand
    // then works on m_lastClicked.
    if (drawn.GetRecordCount() > 0)
        ::TrackPopupMenu(drawn.m_hMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, m_hWnd, nullptr);
}

// Finds the item whose children are to be sorted. A station directly below the video node gives
// that node, a device inside a group gives the group, and a group or the video node gives itself.
HTREEITEM CDragDeviceTreeCtrl::SortParent() const {
    HTREEITEM item = m_lastClicked;
    if (!item) return nullptr;
    HTREEITEM parent = GetParentItem(item);
    CIDevice* device = DeviceOfItem(item);
    if (parent == m_videoNode && device && KindOf(device) != kKindGroup) return parent;
    if (parent && GetParentItem(parent) == m_videoNode) return parent;
    return item;
}

void CDragDeviceTreeCtrl::RunCommand(UINT id) {
    switch (id) {
    case kCmdSortByAddress:
    case kCmdSortByName: {
        HTREEITEM parent = SortParent();
        if (!parent) return;
        // Zeroed because the callbacks ignore the extra sort parameter.
        TVSORTCB sort{};
        sort.hParent = parent;
        sort.lpfnCompare = id == kCmdSortByAddress ? CompareByAddress : CompareByName;
        // Only device items carry a pointer the callbacks can read.
        for (HTREEITEM c = GetChildItem(parent); c; c = GetNextSiblingItem(c))
            if (!GetItemData(c)) return;
        // The order holds for the present children; a device inserted later goes to the end.
        SortChildrenCB(&sort);
        return;
    }
    case kCmdDeviceConfig:
        if (!m_lastClicked) return;
        // The callback takes precedence over the frame message. For the video node it receives
        // null, and the message would carry 0.
        if (onDeviceConfig)
            onDeviceConfig(DeviceOfItem(m_lastClicked));
        else
            PostToFrame(WM_TREE_DEVICE_CONFIG, static_cast<WPARAM>(GetItemData(m_lastClicked)), 0);
        return;
    case kCmdRefreshChannels:
        // The clicked item is a condition for the command but is not passed on.
        if (m_lastClicked) PostToFrame(WM_TREE_REFRESH_CHANNELS, 0, 1);
        return;
    case kCmdSeveralDoors:
        if (m_lastClicked && (m_lastClicked == m_videoNode || DeviceOfItem(m_lastClicked)) && onSeveralDoors)
            onSeveralDoors(this);
        return;
    default: return;
    }
}

// Handled codes return TRUE with their value in result; the rest go to the base class. For double
// and right clicks, a value of 1 stops the control's default processing.
BOOL CDragDeviceTreeCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY) return CTreeCtrl::OnChildNotify(message, wParam, lParam, result);
    const NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
    LRESULT r = 0;
    switch (hdr->code) {
    case NM_CLICK: OnClick(); break;
    case NM_DBLCLK: r = OnDoubleClick() ? 1 : 0; break;
    case NM_RCLICK:
        OnRightClick();
        r = 1;
        break;
    case TVN_BEGINDRAG: OnBeginDrag(reinterpret_cast<const NMTREEVIEWW*>(lParam)->itemNew.hItem); break;
    case NM_CUSTOMDRAW: {
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
            // Without this answer the control would not send the item stage, and the selection
            // colours below would not be applied.
            r = CDRF_NOTIFYITEMDRAW;
        } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            if (cd->nmcd.uItemState & CDIS_SELECTED) {
                cd->clrText = RGB(0xFF, 0xFF, 0xFF);
                // A COLORREF holds blue in its high byte, so this is red 0x33, green 0x99, blue
                // 0xFF: a light blue.
                cd->clrTextBk = 0xFF9933;
            }
            r = CDRF_DODEFAULT;
        }
        break;
    }
    default: return CTreeCtrl::OnChildNotify(message, wParam, lParam, result);
    }
    if (result) *result = r;
    return TRUE;
}

LRESULT CDragDeviceTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Menu commands have lParam 0, while a child control sends its window handle there; those
    // messages go on to the base class.
    if (message == WM_COMMAND && lParam == 0) {
        RunCommand(LOWORD(wParam));
        return 0;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}
