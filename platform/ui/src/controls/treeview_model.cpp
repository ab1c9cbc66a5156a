/*
 * The map owns every node under its handle value, while raw parent and sibling pointers carry the
 * order. Insert, Erase and SortChildren alter that order through Link and Unlink, then mark the
 * row list stale; Rows rebuilds it on the next request, and RowOf goes through Rows first. Nothing
 * here notices a change to a node's state bits, so code that expands or collapses a node must call
 * RowsChanged itself.
 */
#include "platform/ui/src/controls/treeview_model.h"

#include <algorithm>

#include "platform/ui/src/controls/listview_model.h"
#include "platform/ui/src/controls/stable_order.h"

namespace kdx::ui::tv {

Node* Model::Find(HTREEITEM h) const {
    auto it = nodes_.find(reinterpret_cast<uintptr_t>(h));
    return it == nodes_.end() ? nullptr : it->second.get();
}

// `first` and `last` alias the list ends of the parent or of the model, so top-level items need no
// separate path. A null `after` puts the node in front.
void Model::Link(Node* parent, Node* after, Node* node) {
    Node*& first = parent ? parent->first : firstRoot_;
    Node*& last = parent ? parent->last : lastRoot_;
    node->parent = parent;
    node->prev = after;
    node->next = after ? after->next : first;
    if (node->next)
        node->next->prev = node;
    else
        last = node;
    if (after)
        after->next = node;
    else
        first = node;
}

void Model::Unlink(Node* node) {
    Node*& first = node->parent ? node->parent->first : firstRoot_;
    Node*& last = node->parent ? node->parent->last : lastRoot_;
    if (node->prev)
        node->prev->next = node->next;
    else
        first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        last = node->prev;
    node->prev = node->next = nullptr;
}

Node* Model::Insert(Node* parent, HTREEITEM after, Node fields) {
    if (Count() >= kMaxItems) return nullptr;
    Node* first = parent ? parent->first : firstRoot_;
    Node* last = parent ? parent->last : lastRoot_;
    Node* prev = last;  // TVI_LAST, and an unknown or foreign sibling
    if (after == TVI_FIRST) {
        prev = nullptr;
    } else if (after == TVI_SORT) {
        prev = nullptr;
        // Keeps the last sibling that does not sort after the new text, so equals stay in
        // insertion order: "b" added to a, B, c lands behind B.
        for (Node* n = first; n; n = n->next)
            if (lv::CompareNoCase(n->text, fields.text) <= 0) prev = n;
    } else if (Node* sibling = Find(after); sibling && sibling->parent == parent) {
        prev = sibling;
    }
    auto owned = std::make_unique<Node>(std::move(fields));
    Node* node = owned.get();
    node->handle = reinterpret_cast<HTREEITEM>(nextHandle_++);
    // The caller's fields may carry stale child links; Link overwrites the other pointers.
    node->first = node->last = nullptr;
    node->level = parent ? parent->level + 1 : 0;
    nodes_[reinterpret_cast<uintptr_t>(node->handle)] = std::move(owned);
    Link(parent, prev, node);
    RowsChanged();
    return node;
}

void Model::Erase(Node* node, const std::function<void(Node*)>& each) {
    while (node->first) Erase(node->first, each);
    // The callback runs while the node is still linked and can be found by handle.
    if (each) each(node);
    Unlink(node);
    nodes_.erase(reinterpret_cast<uintptr_t>(node->handle));
    RowsChanged();
}

const std::vector<Node*>& Model::Rows() {
    if (rowsValid_) return rows_;
    rows_.clear();
    rowIndex_.clear();
    // Depth first without recursion: a deep tree cannot run the stack out.
    Node* n = firstRoot_;
    // After a last child the walk climbs until an ancestor has a next sibling. Roots A (expanded,
    // child a1) and B give A, a1, B.
    while (n) {
        rowIndex_[n] = static_cast<int>(rows_.size());
        rows_.push_back(n);
        if (n->first && n->Expanded()) {
            n = n->first;
            continue;
        }
        while (n && !n->next) n = n->parent;
        if (n) n = n->next;
    }
    rowsValid_ = true;
    return rows_;
}

int Model::RowOf(Node* node) {
    Rows();
    auto it = rowIndex_.find(node);
    return it == rowIndex_.end() ? -1 : it->second;
}

void Model::ForEach(const std::function<void(Node*)>& fn) const {
    std::vector<Node*> stack;
    for (Node* r = lastRoot_; r; r = r->prev) stack.push_back(r);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        fn(n);
        // Pushed last to first so the first child pops first. Children are read after `fn`
        // returns, so `fn` must not erase nodes.
        for (Node* c = n->last; c; c = c->prev) stack.push_back(c);
    }
}

void Model::SortChildren(Node* parent, const std::function<bool(Node*, Node*)>& after) {
    std::vector<Node*> kids;
    for (Node* n = parent ? parent->first : firstRoot_; n; n = n->next) kids.push_back(n);
    StableOrder(kids, after);
    for (Node* n : kids) Unlink(n);
    Node* prev = nullptr;
    for (Node* n : kids) {
        Link(parent, prev, n);
        prev = n;
    }
    RowsChanged();
}

}  // namespace kdx::ui::tv
