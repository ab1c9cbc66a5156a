#pragma once
// The small pictures of the file and folder dialogs: a folder and a file,
// 16 x 16, drawn here.
#include "platform/ui/commctrl.h"

namespace kdx::ui::fd {

constexpr int kFolderPicture = 0, kFilePicture = 1;

// A new image list with the two pictures (the caller destroys it).
HIMAGELIST MakePictures();

}  // namespace kdx::ui::fd
