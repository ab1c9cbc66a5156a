#pragma once
// Pictures by id, owned. The second base of the tree (item images) and of the
// tool bar, placed after their window part.
#include <map>

#include "ZBFC/ZBPicture.h"

class ZBImageList {
public:
    ZBImageList() {}
    ZBImageList(const ZBImageList&) = default;  // both then hold the same pictures; destroy one
    ZBImageList& operator=(const ZBImageList&) = default;
    virtual ~ZBImageList();

    // -1 when id is taken or the PNG resource (of module, or of the library
    // when null) is missing; else id.
    int AddImage(int id, UINT resourceId, HINSTANCE module);
    // -1 when id is taken; else id, also when the file does not decode.
    int AddImage(int id, const wchar_t* path);
    ZBPicture* GetImage(int id) const;

protected:
    std::map<int, ZBPicture*> images_;
};
