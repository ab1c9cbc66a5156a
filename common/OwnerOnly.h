#pragma once
// Files and folders that are the program's owner's alone (mode 0600/0700):
// the server's and the upload receiver's data, logs, record files and
// uploads hold names, card numbers, pictures and keys.
#include <atomic>
#include <cstddef>
#include <string>

namespace kdx {

// From now on every file and folder this process (and what it starts) makes
// is its owner's alone, whatever umask it was started with: the group's
// and others' bits join the mask (stricter bits stay). Called first thing,
// before any thread or file.
void MakeFilesOwnerOnly();

// Takes the group's and others' bits from path and, for a folder, from
// everything below it (a symbolic link is neither followed nor changed);
// the count of entries narrowed. A missing path is nothing to do. The walk
// ends early once *stop is set.
size_t NarrowToOwner(const std::string& path, const std::atomic<bool>* stop = nullptr);

}  // namespace kdx
