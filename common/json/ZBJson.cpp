// JSON wrapper over cJSON.
//
// Sections: base (IJson) / object (ZBJson) / array (ZBJsonArray)
#include "common/json/ZBJson.h"

#include <cjson/cJSON.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// cJSON's own valueint saturates too, but only for doubles; true/false carry no
// value there, so both are read here.
bool readInt(const cJSON* node, int* out) {
    if (cJSON_IsBool(node)) {
        *out = cJSON_IsTrue(node) ? 1 : 0;
        return true;
    }
    // The cJSON type checks answer false for a null node, so a missing member ends here and the
    // caller uses its default.
    if (!cJSON_IsNumber(node)) return false;
    double v = node->valuedouble;
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    // Clamping before the cast avoids the same for large values: 2147483648 gives INT_MAX, while
    // 3.9 is cut to 3.
    if (std::isnan(v)) return false;
    if (v >= static_cast<double>(INT_MAX))
        *out = INT_MAX;
    else if (v <= static_cast<double>(INT_MIN))
        *out = INT_MIN;
    else
        *out = static_cast<int>(v);
    return true;
}

// Whole numbers below 1e15 print without point or exponent, so 5 reads "5". Other values get 17
// significant digits, enough to restore the same double, so 0.1 reads "0.10000000000000001".
std::string NumberText(double v) {
    char buf[64];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

// ---- base (IJson) -------------------------------------------------------------------

IJson::IJson(cJSON* node, bool owned) : root_(node), owned_(owned) {}

// Handed-out wrappers refer to nodes of this tree, so they go before it. Those that only borrow
// their node do not delete it.
IJson::~IJson() {
    handouts_.clear();
    if (owned_ && root_) cJSON_Delete(root_);
}

bool IJson::parse(const char* text) {
    if (!text) {
        // Goes through the two-argument form so that a null text still empties the holder, without
        // strlen ever seeing the null.
        parse(nullptr, 0);
        return false;
    }
    return parse(text, std::strlen(text));
}

bool IJson::parse(const char* text, size_t length) { return parseTree(text, length, false); }

bool IJson::parseWhole(const char* text, size_t length) { return parseTree(text, length, true); }

namespace {
// An escape "\u0000" anywhere (a backslash outside a string is no JSON
// anyway); escaped backslashes are stepped over, so "\\u0000" is none.
bool HoldsEscapedNul(const char* text, size_t length) {
    for (size_t i = 0; i + 1 < length; ++i) {
        if (text[i] != '\\') continue;
        // The escape covers positions i to i + 5, so this bound keeps memcmp inside the buffer.
        if (text[i + 1] == 'u' && i + 5 < length && std::memcmp(text + i + 2, "0000", 4) == 0) return true;
        ++i;
    }
    return false;
}
}  // namespace

// Everything keyed by or pointing to old nodes is dropped before the tree is freed; a new node
// could get the same address and would then pick up a stale wrapper or number text. The text must
// not come from this holder's own getString, since the old tree is gone before it is read.
bool IJson::parseTree(const char* text, size_t length, bool whole) {
    handouts_.clear();
    numberTexts_.clear();
    contentReplaced();
    if (owned_ && root_) cJSON_Delete(root_);
    root_ = nullptr;
    // A wrapper that borrowed its node leaves it to the parent and from here on owns what it
    // parses.
    owned_ = true;
    if (!text) return false;
    if (whole && (std::memchr(text, '\0', length) || HoldsEscapedNul(text, length))) return false;
    const char* end = nullptr;
    // The final 0 lets cJSON stop after the first complete value, and end tells where it stopped.
    cJSON* tree = cJSON_ParseWithLengthOpts(text, length, &end, 0);
    if (!tree) return false;
    if (whole) {
        size_t at = end ? size_t(end - text) : length;
        while (at < length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
        // For {"a":1} x, nine bytes long, end is at 7, the blank moves it to 8, and the x left
        // over refuses the text.
        if (at != length) {
            cJSON_Delete(tree);
            return false;
        }
    }
    if (!acceptsRoot(tree)) {
        cJSON_Delete(tree);
        return false;
    }
    root_ = tree;
    return true;
}

// The tree is printed anew on each call, but printed_ is replaced only when the text differs,
// which keeps earlier pointers good while nothing changes.
char* IJson::writeBuffer() {
    try {
        std::string now;
        if (root_) {
            char* p = cJSON_PrintUnformatted(root_);
            if (p) {
                now = p;
                cJSON_free(p);
            }
        }
        if (now.empty()) now = emptyText();
        // A second call without a change keeps the first pointer valid.
        if (now != printed_) printed_ = std::move(now);
    } catch (const std::bad_alloc&) {
        // The previous text (or the empty text) stands.
    }
    return printed_.data();
}

// Can still return null when cJSON cannot allocate, so the add members test the result before
// using root_.
cJSON* IJson::ensureRoot() {
    if (!root_) {
        root_ = newRoot();
        owned_ = true;
    }
    return root_;
}

ZBJson* IJson::objectFor(cJSON* node) {
    if (!cJSON_IsObject(node)) return nullptr;
    try {
        // The map gives one wrapper per node, so repeated calls return the same pointer. The kind
        // check above makes the cast right, since a node's kind decides which wrapper is stored. A
        // slot left empty by a failed allocation is filled on a later call.
        auto& slot = handouts_[node];
        if (!slot) slot = std::make_unique<ZBJson>(node, true);
        return static_cast<ZBJson*>(slot.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ZBJsonArray* IJson::arrayFor(cJSON* node) {
    if (!cJSON_IsArray(node)) return nullptr;
    try {
        auto& slot = handouts_[node];
        if (!slot) slot = std::make_unique<ZBJsonArray>(node, true);
        return static_cast<ZBJsonArray*>(slot.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* IJson::numberText(const cJSON* node) {
    try {
        // Map entries do not move, so the returned pointer survives later insertions. It lasts
        // until the next parse or the object's end.
        auto [it, added] = numberTexts_.try_emplace(node);
        if (added) it->second = NumberText(node->valuedouble);
        return it->second.c_str();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- object (ZBJson) ----------------------------------------------------------------

ZBJson::ZBJson(bool newObject) : IJson(newObject ? cJSON_CreateObject() : nullptr, true) {}

ZBJson::ZBJson(cJSON* node, bool borrowed) : IJson(node, !borrowed) {}

ZBJson::~ZBJson() = default;

bool ZBJson::acceptsRoot(const cJSON* node) const { return cJSON_IsObject(node); }
const char* ZBJson::emptyText() const { return "{}"; }
cJSON* ZBJson::newRoot() const { return cJSON_CreateObject(); }

cJSON* ZBJson::getItem(const char* key) {
    if (!root_ || !key) return nullptr;
    return cJSON_GetObjectItemCaseSensitive(root_, key);
}

int ZBJson::getNumber(const char* key, int def) {
    int v;
    return readInt(getItem(key), &v) ? v : def;
}

const char* ZBJson::getString(const char* key, const char* def) {
    cJSON* node = getItem(key);
    if (cJSON_IsString(node) && node->valuestring) return node->valuestring;
    if (cJSON_IsNumber(node)) {
        const char* t = numberText(node);
        return t ? t : def;
    }
    return def;
}

IJson* ZBJson::getArray(const char* key) { return arrayFor(getItem(key)); }

// Adding does not look for an existing member: the same key added twice prints twice, and getItem
// finds the first.
void ZBJson::addNumber(const char* key, int value) {
    if (!key || !ensureRoot()) return;
    cJSON_AddNumberToObject(root_, key, value);
}

void ZBJson::addString(const char* key, const char* value) {
    if (!key || !ensureRoot()) return;
    cJSON_AddStringToObject(root_, key, value ? value : "");
}

void ZBJson::addString(const char* key, const std::string& value) {
    // cJSON keeps zero-terminated texts: an embedded zero ends the value.
    addString(key, value.c_str());
}

IJson* ZBJson::addArray(const char* key) {
    if (!key || !ensureRoot()) return nullptr;
    // A failed add yields null, which arrayFor turns into a null result.
    return arrayFor(cJSON_AddArrayToObject(root_, key));
}

// ---- array (ZBJsonArray) ------------------------------------------------------------

ZBJsonArray::ZBJsonArray(bool newArray) : IJson(newArray ? cJSON_CreateArray() : nullptr, true) {}

ZBJsonArray::ZBJsonArray(cJSON* node, bool borrowed) : IJson(node, !borrowed) {}

ZBJsonArray::~ZBJsonArray() = default;

bool ZBJsonArray::acceptsRoot(const cJSON* node) const { return cJSON_IsArray(node); }
const char* ZBJsonArray::emptyText() const { return "[]"; }
cJSON* ZBJsonArray::newRoot() const { return cJSON_CreateArray(); }

// The index holds raw pointers into the old tree, so it must be emptied before that tree is freed.
void ZBJsonArray::contentReplaced() {
    index_.clear();
    indexValid_ = false;
}

ZBJson* ZBJsonArray::addItem() {
    if (!ensureRoot()) return nullptr;
    cJSON* item = cJSON_CreateObject();
    if (!item) return nullptr;
    if (!cJSON_AddItemToArray(root_, item)) {
        // Until it is attached the item belongs to this function; afterwards the array's tree
        // frees it.
        cJSON_Delete(item);
        return nullptr;
    }
    indexValid_ = false;
    return objectFor(item);
}

int ZBJsonArray::getSize() { return root_ ? cJSON_GetArraySize(root_) : 0; }

// cJSON keeps the last element in the first one's prev, so both ends can be compared without a
// walk. If the list has become empty, front() already differs from the null child and prev is not
// read. The index spares each call a walk from the head.
ZBJson* ZBJsonArray::getItem(unsigned index) {
    if (!root_) return nullptr;
    // Elements added through cJSON directly (a node from ZBJson::getItem) show
    // at the ends of the list; the cached walk is rebuilt when they moved.
    if (indexValid_ && (index_.empty() ? root_->child != nullptr
                                       : index_.front() != root_->child || index_.back() != root_->child->prev))
        indexValid_ = false;
    if (!indexValid_) {
        try {
            index_.clear();
            for (cJSON* c = root_->child; c; c = c->next) index_.push_back(c);
            indexValid_ = true;
        } catch (const std::bad_alloc&) {
            // A half-built index is dropped and stays marked invalid, so the next call builds it
            // again.
            index_.clear();
            return nullptr;
        }
    }
    if (index >= index_.size()) return nullptr;
    return objectFor(index_[index]);
}
