#pragma once
// A minimal tree of XML elements and the writer that turns it into 8-bit
// text (the body of the door-control command). There is no parser: the
// client only writes XML. Names and texts are copied byte for byte, so a
// builder that puts "<", "&" or quotation marks into them escapes them
// itself.
#include <cstdint>
#include <string>
#include <vector>

struct XmlNode {
    // Kinds: a container of child elements, an empty element ("<a />"); any
    // other value is an element whose content is its text.
    static constexpr uint8_t kContainer = 0;
    static constexpr uint8_t kEmpty = 2;
    static constexpr uint8_t kText = 1;

    uint8_t kind = kContainer;
    std::string name;
    std::string text;
    std::vector<XmlNode*> children;  // owned
    XmlNode* parent = nullptr;
};

class XmlDocument {
public:
    // The writer's one buffer; a text that does not fit (with its end mark)
    // is not written.
    static constexpr size_t kBufferSize = 4194304;

    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    XmlNode* Root() const { return root_; }
    // Appends a new element to `parent` (the root when null) and returns it.
    XmlNode* AddElement(XmlNode* parent, const std::string& name, uint8_t kind = XmlNode::kContainer,
                        const std::string& text = std::string());

    // Deletes every descendant of `element`, children first, and empties its
    // child list; null clears the builder's cursors and works on the root.
    void Clear(XmlNode* element);

    // Writes the tree into a zero-filled buffer of kBufferSize bytes (so the
    // text ends with a NUL), stores it in *out and returns the number of
    // bytes written; the caller frees it with free(). Without a root: 0 and
    // *out untouched. A text too long for the buffer: -1 and *out untouched.
    int Serialize(char** out) const;

    // The builder's cursors: the element being filled and the one that
    // receives new children.
    XmlNode* current = nullptr;
    XmlNode* receiver = nullptr;
    int capacity = 4096;  // kept for the builder; the writer does not use it

private:
    XmlNode* root_ = nullptr;
};
