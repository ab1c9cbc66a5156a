#pragma once
// The tree view's items without a window: nodes with their texts, images,
// states and data, linked to parent and siblings, found by handle (handles
// are never reused), and the flat list of rows the expanded tree shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/commctrl.h"

namespace kdx::ui::tv {

struct Node {
    HTREEITEM handle = nullptr;
    Node* parent = nullptr;  // null for top-level items
    Node* first = nullptr;   // children
    Node* last = nullptr;
    Node* next = nullptr;  // siblings
    Node* prev = nullptr;
    std::wstring text;
    bool callbackText = false;
    int image = 0, selectedImage = 0;
    bool callbackImage = false, callbackSelectedImage = false;
    int children = 0;  // cChildren: 0, 1 or I_CHILDRENCALLBACK; real children count too
    UINT state = 0;
    LPARAM lParam = 0;
    int level = 0;

    bool HasChildren() const { return first != nullptr || children != 0; }
    bool Expanded() const { return (state & TVIS_EXPANDED) != 0; }
};

class Model {
public:
    static constexpr int kMaxItems = 1 << 22;

    Node* Find(HTREEITEM h) const;
    // Inserts under `parent` (null: top level) after `after` (a sibling, or
    // TVI_FIRST / TVI_LAST / TVI_SORT); null when the parent is unknown or
    // the tree is full.
    Node* Insert(Node* parent, HTREEITEM after, Node fields);
    // Removes `node` and everything under it; `each` hears each node
    // (children before their parent) before it goes.
    void Erase(Node* node, const std::function<void(Node*)>& each);
    int Count() const { return static_cast<int>(nodes_.size()); }
    Node* FirstRoot() const { return firstRoot_; }

    // Rows of the expanded tree, top to bottom (rebuilt after changes).
    const std::vector<Node*>& Rows();
    void RowsChanged() { rowsValid_ = false; }
    int RowOf(Node* node);  // -1 when hidden under a collapsed parent

    // Every node, parents before their children.
    void ForEach(const std::function<void(Node*)>& fn) const;

    // Children of `parent` (null: the top level) reordered stably by `after`.
    void SortChildren(Node* parent, const std::function<bool(Node*, Node*)>& after);

private:
    void Link(Node* parent, Node* after, Node* node);
    void Unlink(Node* node);

    std::unordered_map<uintptr_t, std::unique_ptr<Node>> nodes_;
    uintptr_t nextHandle_ = 0x100;
    Node* firstRoot_ = nullptr;
    Node* lastRoot_ = nullptr;
    std::vector<Node*> rows_;
    std::unordered_map<Node*, int> rowIndex_;
    bool rowsValid_ = false;
};

}  // namespace kdx::ui::tv
