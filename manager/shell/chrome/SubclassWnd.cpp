/*
 * Lets several objects intercept the messages of one window. A process-wide map leads from the
 * window to its newest hook, next_ leads from each hook to the one set before it, and the oldest
 * passes on to the window procedure found at the first hooking. HookProc, installed by that first
 * hook, hands a message to the head of the chain; WM_NCDESTROY instead takes the chain apart.
 */
#include "manager/shell/chrome/SubclassWnd.h"

#include <mutex>
#include <unordered_map>

#include "platform/mfc/afxwin.h"

namespace {

// The process's window -> chain head map (CSubclassWndMap), made on first use.
class CSubclassWndMap {
public:
    static CSubclassWndMap& Get() {
        static CSubclassWndMap map;
        return map;
    }
    CSubclassWnd* Lookup(HWND window) {
        std::lock_guard lk(mu_);
        auto it = heads_.find(window);
        return it == heads_.end() ? nullptr : it->second;
    }
    void SetAt(HWND window, CSubclassWnd* head) {
        std::lock_guard lk(mu_);
        heads_[window] = head;
    }
    void RemoveKey(HWND window) {
        std::lock_guard lk(mu_);
        heads_.erase(window);
    }

private:
    std::mutex mu_;
    std::unordered_map<HWND, CSubclassWnd*> heads_;
};

}  // namespace

CSubclassWnd::~CSubclassWnd() {
    if (window_ != nullptr) HookWindow(nullptr);
}

BOOL CSubclassWnd::HookWindow(HWND window) {
    CSubclassWndMap& map = CSubclassWndMap::Get();
    if (window != nullptr) {
        if (window_ != nullptr) HookWindow(nullptr);
        CSubclassWnd* head = map.Lookup(window);
        if (head == nullptr) {
            oldProc_ = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubclassWnd::HookProc)));
            next_ = nullptr;
        } else {
            // Each hook carries the original procedure, so the chain still ends there whichever
            // hook is removed first.
            oldProc_ = head->oldProc_;
            next_ = head;
        }
        window_ = window;
        map.SetAt(window, this);
        return TRUE;
    }
    if (window_ == nullptr) return TRUE;
    CSubclassWnd* head = map.Lookup(window_);
    if (head == this) {
        if (next_ == nullptr) {
            map.RemoveKey(window_);
            if (::IsWindow(window_)) SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
        } else {
            map.SetAt(window_, next_);
        }
    } else {
        // Unlinks from the middle or the end: in a chain C, B, A with B leaving, C is pointed at
        // A, and the map entry and window procedure stay.
        for (CSubclassWnd* p = head; p != nullptr; p = p->next_) {
            if (p->next_ == this) {
                p->next_ = next_;
                break;
            }
        }
    }
    window_ = nullptr;
    next_ = nullptr;
    oldProc_ = nullptr;
    return TRUE;
}

LRESULT CSubclassWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (next_ != nullptr) return next_->WindowProc(message, wParam, lParam);
    return CallWindowProcW(oldProc_, window_, message, wParam, lParam);
}

LRESULT CALLBACK CSubclassWnd::HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG& current = AfxGetThreadState()->m_lastSentMsg;
    // Messages nest when a handler sends another one, so the outer message is kept here and put
    // back at the end.
    const MSG saved = current;
    current.hwnd = window;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    LRESULT result = 0;
    CSubclassWnd* head = CSubclassWndMap::Get().Lookup(window);
    if (head == nullptr) {
        result = DefWindowProcW(window, message, wParam, lParam);
    } else if (message != WM_NCDESTROY) {
        result = head->WindowProc(message, wParam, lParam);
    } else {
        // Read before the loop, because unhooking clears oldProc_. Each pass removes the head, so
        // the loop ends when the map has no entry for the window.
        const WNDPROC old = head->oldProc_;
        while (CSubclassWnd* h = CSubclassWndMap::Get().Lookup(window)) h->HookWindow(nullptr);
        result = CallWindowProcW(old, window, message, wParam, lParam);
    }
    current = saved;
    return result;
}
