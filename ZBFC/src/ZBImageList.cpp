/*
 * Maps integer ids to pictures that the list owns and deletes in its destructor. An id already in
 * use is refused with -1, so a stored picture is never replaced.
 */
#include "ZBFC/ZBImageList.h"

ZBImageList::~ZBImageList() {
    for (auto& [id, picture] : images_) delete picture;
    images_.clear();
}

int ZBImageList::AddImage(int id, UINT resourceId, HINSTANCE module) {
    if (images_.count(id)) return -1;
    auto* picture = new ZBPicture;
    if (!picture->Load(resourceId, L"PNG", module)) {
        delete picture;
        return -1;
    }
    images_[id] = picture;
    return id;
}

int ZBImageList::AddImage(int id, const wchar_t* path) {
    if (images_.count(id) || !path) return -1;
    auto* picture = new ZBPicture;
    picture->Load(path);
    images_[id] = picture;
    return id;
}

// Ownership stays with the list, so callers must not delete the result.
ZBPicture* ZBImageList::GetImage(int id) const {
    auto it = images_.find(id);
    return it == images_.end() ? nullptr : it->second;
}
