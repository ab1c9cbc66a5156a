/*
 * Keeps a tree of heap-allocated elements under one root and writes it out as text. AddElement
 * hangs each node under a parent, which then owns it; Clear and the destructor free nodes through
 * the same recursive delete. Serialize walks the tree depth first through a Writer, and the first
 * piece that does not fit ends the whole walk.
 */
#include "manager/controls/XmlDocument.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void DeleteDescendants(XmlNode* element) {
    for (XmlNode* child : element->children) {
        // XmlNode does not free its children itself, so they must go before the node that lists
        // them.
        DeleteDescendants(child);
        delete child;
    }
    element->children.clear();
}

// Appends bytes while they fit, keeping one byte for the end mark; false
// once the text has outgrown the buffer.
class Writer {
public:
    Writer(char* buffer, size_t size) : buffer_(buffer), size_(size) {}
    bool Put(const char* bytes, size_t n) {
        // With size 10 and 7 bytes used, 2 more fit and 3 are refused. used_ thus stays below
        // size_, and the subtraction cannot wrap.
        if (n >= size_ - used_) return ok_ = false;
        std::memcpy(buffer_ + used_, bytes, n);
        used_ += n;
        return true;
    }
    bool Put(const std::string& s) { return Put(s.data(), s.size()); }
    bool Put(const char* s) { return Put(s, std::strlen(s)); }
    bool ok() const { return ok_; }
    size_t used() const { return used_; }

private:
    char* buffer_;
    size_t size_;
    size_t used_ = 0;
    bool ok_ = true;
};

// Every element but the root ends with a line break; a container's opening
// tag is followed by one.
bool WriteElement(Writer& w, const XmlNode& e, bool isRoot) {
    const char* end = isRoot ? "" : "\r\n";
    if (!w.Put("<") || !w.Put(e.name)) return false;
    if (e.kind == XmlNode::kEmpty) return w.Put(" />") && w.Put(end);
    if (!w.Put(">")) return false;
    // A container "a" holding a text element "b" with "1" gives <a>, a break, <b>1</b>, a break,
    // </a>: 19 bytes. A container's own text is not written.
    if (e.kind == XmlNode::kContainer) {
        if (!w.Put("\r\n")) return false;
        for (const XmlNode* child : e.children)
            if (!WriteElement(w, *child, false)) return false;
    } else if (!w.Put(e.text)) {
        return false;
    }
    return w.Put("</") && w.Put(e.name) && w.Put(">") && w.Put(end);
}

}  // namespace

XmlDocument::XmlDocument() : root_(new (std::nothrow) XmlNode) {}

XmlDocument::~XmlDocument() {
    if (!root_) return;
    DeleteDescendants(root_);
    delete root_;
}

XmlNode* XmlDocument::AddElement(XmlNode* parent, const std::string& name, uint8_t kind, const std::string& text) {
    if (!parent) parent = root_;
    if (!parent) return nullptr;
    auto* e = new XmlNode;
    e->kind = kind;
    e->name = name;
    e->text = text;
    e->parent = parent;
    parent->children.push_back(e);
    return e;
}

void XmlDocument::Clear(XmlNode* element) {
    if (!element) {
        current = nullptr;
        receiver = nullptr;
        element = root_;
    }
    // The root itself stays, so elements can be added again at once.
    if (element) DeleteDescendants(element);
}

int XmlDocument::Serialize(char** out) const {
    if (!root_) return 0;
    char* buffer = static_cast<char*>(std::calloc(kBufferSize, 1));
    if (!buffer) return -1;
    Writer w(buffer, kBufferSize);
    if (!WriteElement(w, *root_, true)) {
        std::free(buffer);
        return -1;
    }
    *out = buffer;
    return static_cast<int>(w.used());
}
