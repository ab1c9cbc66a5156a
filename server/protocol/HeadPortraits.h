#pragma once
// The head-portrait codes of the data callback, shared by both server
// builds: the pictures live in "Headportrait" in the program folder, named
// by the person id. Every path answered is made here from that folder and a
// directory entry whose title is all digits; no text from the request
// becomes part of a path.
//
// Handlers in the form of DataDispatch.h (value, data, out); data is the
// library's char[256].

// 17: the folder; *out 1 (0 when the path does not fit).
int PortraitFolderCode(int value, void* data, int* out);
// 18: the first regular file of that folder whose title, read as a number,
// is the person id in value: its full path, *out 1; else *out 0.
int PortraitFileCode(int value, void* data, int* out);
