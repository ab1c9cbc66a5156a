#pragma once
// Reference counting shared by every object of platform/media: an object
// starts with one reference and deletes itself at its last Release.
#include <atomic>
#include <initializer_list>

#include "platform/media/unknwn.h"

namespace kdx::media {

template <class Interface>
class ComObject : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;
    // Answers QueryInterface for IUnknown and the identifiers given.
    HRESULT Answer(REFIID riid, void** object, std::initializer_list<const IID*> ids) {
        if (!object) return E_POINTER;
        bool known = IsEqualGUID(riid, IID_IUnknown);
        for (const IID* id : ids) known = known || IsEqualGUID(riid, *id);
        if (!known) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace kdx::media
