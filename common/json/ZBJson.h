#pragma once
// JSON wrapper over cJSON: every JSON text of the programs is built and read here.
//
// Ownership: a wrapper owns its tree, its printed text and every wrapper it hands
// out (arrays from addArray/getArray, elements from addItem/getItem). Those stay
// valid until the owner is destroyed or re-parsed; callers never free them.
// Texts from getString belong to the object likewise; copy them at once.
//
// Texts are 8-bit and taken as they are (UTF-8 or the ANSI code page, as the
// caller's format has it); nothing is re-encoded. Objects are not shared between
// threads: each thread makes its own.
//
// No exception leaves these members: a failed allocation reads as a missing
// member, a null element or a failed parse.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct cJSON;

class ZBJson;
class ZBJsonArray;

class IJson {
public:
    virtual ~IJson();
    IJson(const IJson&) = delete;
    IJson& operator=(const IJson&) = delete;

    // Replaces the content with the parsed text (zero-terminated). False when the
    // text is null, is not JSON, or is JSON of the other kind (an object holder
    // takes only an object, an array holder only an array); after a failure the
    // holder is empty and every getter answers its default.
    bool parse(const char* text);
    // The same for outside input that is not zero-terminated: at most length bytes
    // are read.
    bool parse(const char* text, size_t length);
    // The same for outside input that must be one JSON text and nothing else:
    // only blanks may follow the value, and no string may hold an escaped NUL
    // ("\u0000"), which the tree's terminated texts would silently cut short.
    bool parseWhole(const char* text, size_t length);

    // The content printed as compact JSON, members in the order added. Owned by the
    // object; valid until the object changes or is destroyed. An empty holder
    // prints "{}" (object) or "[]" (array). Never null.
    char* writeBuffer();

protected:
    IJson(cJSON* node, bool owned);
    virtual bool acceptsRoot(const cJSON* node) const = 0;
    virtual const char* emptyText() const = 0;
    virtual cJSON* newRoot() const = 0;
    // Creates the root (an empty object or array) when the holder has none.
    cJSON* ensureRoot();
    // Wrappers handed out for child nodes, one per node, owned by this object.
    ZBJson* objectFor(cJSON* node);
    ZBJsonArray* arrayFor(cJSON* node);
    // The decimal text of a number member, kept once per node.
    const char* numberText(const cJSON* node);
    // Called when parse replaced the tree: cached views of the old tree go.
    virtual void contentReplaced() {}
    bool parseTree(const char* text, size_t length, bool whole);

    cJSON* root_ = nullptr;
    bool owned_ = true;

private:
    std::map<cJSON*, std::unique_ptr<IJson>> handouts_;
    std::map<const cJSON*, std::string> numberTexts_;
    std::string printed_;
};

class ZBJson : public IJson {
public:
    // true: an empty object to fill with the add members; false: an empty holder
    // for parse (it becomes an object on the first add).
    explicit ZBJson(bool newObject = true);
    // Wraps an existing object node. borrowed = true: the node stays its parent's
    // and destroying the wrapper leaves it alone; false: the wrapper takes it over.
    ZBJson(cJSON* node, bool borrowed);
    ~ZBJson() override;

    // The member's integer (numbers saturate to the int range; true/false read as
    // 1/0); def when the member is missing or holds another kind of value.
    int getNumber(const char* key, int def);
    // The member's text; a number member reads as its decimal text; def itself
    // (which may be null) when the member is missing or holds another kind.
    const char* getString(const char* key, const char* def);
    // The member node, null when missing.
    cJSON* getItem(const char* key);
    // The array member, null when missing or not an array. Owned by this object.
    IJson* getArray(const char* key);

    void addNumber(const char* key, int value);
    // The value is copied; a null value adds the empty text.
    void addString(const char* key, const char* value);
    void addString(const char* key, const std::string& value);
    // Appends an empty array member and returns it (a ZBJsonArray owned by this
    // object); null when it cannot.
    IJson* addArray(const char* key);

protected:
    bool acceptsRoot(const cJSON* node) const override;
    const char* emptyText() const override;
    cJSON* newRoot() const override;
};

class ZBJsonArray : public IJson {
public:
    // true: an empty array to fill; false: an empty holder for parse.
    explicit ZBJsonArray(bool newArray = true);
    // Wraps an existing array node; borrowed as for ZBJson.
    ZBJsonArray(cJSON* node, bool borrowed);
    ~ZBJsonArray() override;

    // Appends an empty object element and returns it, owned by the array; null
    // when it cannot.
    ZBJson* addItem();
    int getSize();
    // The element as an object owned by the array; null when the index is out of
    // range or the element is not an object.
    ZBJson* getItem(unsigned index);

protected:
    bool acceptsRoot(const cJSON* node) const override;
    const char* emptyText() const override;
    cJSON* newRoot() const override;

    void contentReplaced() override;

private:
    // Element nodes in order, so that a walk with getItem stays linear.
    std::vector<cJSON*> index_;
    bool indexValid_ = false;
};
