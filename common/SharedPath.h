#pragma once
// Folder creation and removal for the server's record and export folders. Paths
// are in the system's own style (backslashes, drive letters) or plain file-system
// paths; both go through the platform's path mapping.
#include <string>

#include "platform/base/wintypes.h"

// Makes the folder of filePath (the part before its last separator, '/' when the
// path has one, else '\'), creating each missing folder from the second path
// component on; the first (usually a drive) is never created. Nonzero when the
// folder exists at the end; FALSE for a path without a separator.
BOOL CreateDirectoryForPath(const std::string& filePath);
// Deletes every file and sub-folder of folder, then the folder itself; symbolic
// links are removed, never followed. The result is that of the last removal.
BOOL DeleteDirectoryTree(const std::wstring& folder);
