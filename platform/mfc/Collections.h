#pragma once
// The framework's collections: CArray (and CPtrArray, CDWordArray,
// CUIntArray, CStringArray over it) and CMapPtrToPtr.
//
// Indexes out of range (GetAt, SetAt, ElementAt, operator[], RemoveAt,
// InsertAt with a negative index) throw CInvalidArgException, from the
// caller's own code (everything here is inline or answers without
// throwing). SetAtGrow and InsertAt past the end grow the array with
// default values.
//
// CMapPtrToPtr iterates with a POSITION (GetStartPosition / GetNextAssoc)
// in no particular order; changing the map while iterating is not allowed,
// except setting the value of the key just returned.
//
// Sections: CArray / arrays of the framework / CMapPtrToPtr
#include <algorithm>
#include <vector>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

// ---- CArray -------------------------------------------------------------------------------------
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return data_.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // growBy is accepted for the callers' sake; growth is the vector's.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
        (void)growBy;
        if (newSize < 0) AfxThrowInvalidArgException();
        data_.resize(static_cast<size_t>(newSize));
    }
    void FreeExtra() { data_.shrink_to_fit(); }
    void RemoveAll() { data_.clear(); }

    const TYPE& GetAt(INT_PTR index) const { return data_[Checked(index)]; }
    TYPE& GetAt(INT_PTR index) { return data_[Checked(index)]; }
    void SetAt(INT_PTR index, ARG_TYPE element) { data_[Checked(index)] = element; }
    TYPE& ElementAt(INT_PTR index) { return data_[Checked(index)]; }
    const TYPE& ElementAt(INT_PTR index) const { return data_[Checked(index)]; }
    TYPE& operator[](INT_PTR index) { return ElementAt(index); }
    const TYPE& operator[](INT_PTR index) const { return ElementAt(index); }
    TYPE* GetData() { return data_.data(); }
    const TYPE* GetData() const { return data_.data(); }

    void SetAtGrow(INT_PTR index, ARG_TYPE element) {
        if (index < 0) AfxThrowInvalidArgException();
        if (index >= GetSize()) data_.resize(static_cast<size_t>(index) + 1);
        data_[static_cast<size_t>(index)] = element;
    }
    INT_PTR Add(ARG_TYPE element) {
        data_.push_back(element);
        return GetSize() - 1;
    }
    INT_PTR Append(const CArray& other) {
        const INT_PTR first = GetSize();
        data_.insert(data_.end(), other.data_.begin(), other.data_.end());
        return first;
    }
    void Copy(const CArray& other) {
        if (&other != this) data_ = other.data_;
    }
    void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
        if (index < 0 || count < 0) AfxThrowInvalidArgException();
        if (index > GetSize()) data_.resize(static_cast<size_t>(index));
        data_.insert(data_.begin() + index, static_cast<size_t>(count), element);
    }
    void InsertAt(INT_PTR start, const CArray* other) {
        if (start < 0 || !other) AfxThrowInvalidArgException();
        if (start > GetSize()) data_.resize(static_cast<size_t>(start));
        const std::vector<TYPE> copy = other->data_;  // `other` may be this array
        data_.insert(data_.begin() + start, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR index, INT_PTR count = 1) {
        if (index < 0 || count < 0 || index + count > GetSize()) AfxThrowInvalidArgException();
        data_.erase(data_.begin() + index, data_.begin() + index + count);
    }

    auto begin() { return data_.begin(); }
    auto end() { return data_.end(); }
    auto begin() const { return data_.begin(); }
    auto end() const { return data_.end(); }

private:
    size_t Checked(INT_PTR index) const {
        if (index < 0 || index >= GetSize()) AfxThrowInvalidArgException();
        return static_cast<size_t>(index);
    }
    std::vector<TYPE> data_;
};

// ---- arrays of the framework ----------------------------------------------------------------------
class CPtrArray : public CArray<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
};
class CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_DYNAMIC(CDWordArray)
};
class CUIntArray : public CArray<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
};
class CStringArray : public CArray<CString, const wchar_t*> {
    DECLARE_DYNAMIC(CStringArray)
};

// ---- CMapPtrToPtr -----------------------------------------------------------------------------------
class CMapPtrToPtr : public CObject {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(INT_PTR blockSize = 10);
    ~CMapPtrToPtr() override;
    CMapPtrToPtr(const CMapPtrToPtr&) = delete;
    CMapPtrToPtr& operator=(const CMapPtrToPtr&) = delete;

    INT_PTR GetCount() const { return count_; }
    INT_PTR GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }
    BOOL Lookup(void* key, void*& value) const;
    // The value of the key, made (null) when missing.
    void*& operator[](void* key);
    void SetAt(void* key, void* value) { (*this)[key] = value; }
    BOOL RemoveKey(void* key);
    void RemoveAll();
    POSITION GetStartPosition() const;
    // The entry at pos, and pos moved to the next one (null after the last).
    void GetNextAssoc(POSITION& pos, void*& key, void*& value) const;
    // The number of buckets (taken when the map is empty).
    void InitHashTable(UINT size, BOOL allocNow = TRUE);
    UINT GetHashTableSize() const { return static_cast<UINT>(buckets_.size()); }

private:
    struct Assoc {
        Assoc* next;
        void* key;
        void* value;
    };
    size_t Bucket(void* key) const;
    Assoc* Find(void* key) const;
    std::vector<Assoc*> buckets_;
    INT_PTR count_ = 0;
};
