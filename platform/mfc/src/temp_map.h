#pragma once
// The per-thread temporary objects FromHandle answers for handles nobody
// attached (menus, DCs, GDI objects). They own nothing: `forget` empties an
// object's handle before it is deleted. Handles of platform/ui and
// platform/gdi are never reused, so an object whose handle is gone is
// harmless until it is pruned; past kPruneAt entries those are dropped, and
// the message loop's idle time clears the map (Clear).
#include <memory>
#include <unordered_map>

namespace kdx::mfc {

template <typename Handle, typename Object>
class TempMap {
public:
    using Forget = void (*)(Object&);
    using Alive = bool (*)(Handle);

    TempMap(Forget forget, Alive alive) : forget_(forget), alive_(alive) {}
    ~TempMap() { Clear(); }
    TempMap(const TempMap&) = delete;
    TempMap& operator=(const TempMap&) = delete;

    Object* Find(Handle h) const {
        auto it = objects_.find(h);
        return it == objects_.end() ? nullptr : it->second.get();
    }
    Object* Add(Handle h, std::unique_ptr<Object> object) {
        if (objects_.size() >= kPruneAt) Prune();
        Object* raw = object.get();
        objects_[h] = std::move(object);
        return raw;
    }
    void Clear() {
        for (auto& [h, object] : objects_) forget_(*object);
        objects_.clear();
    }

private:
    static constexpr size_t kPruneAt = 256;
    void Prune() {
        for (auto it = objects_.begin(); it != objects_.end();) {
            if (alive_(it->first)) {
                ++it;
                continue;
            }
            forget_(*it->second);
            it = objects_.erase(it);
        }
    }

    Forget forget_;
    Alive alive_;
    std::unordered_map<Handle, std::unique_ptr<Object>> objects_;
};

}  // namespace kdx::mfc
