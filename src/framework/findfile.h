// Data-file lookup: a bare file name is tried as given (relative to the
// working directory, which the window layer makes the resource folder), then
// inside each directory of a process-wide search list.
#pragma once

// Looks `name` up. On success copies the path found into `path` (a buffer of
// `length` characters, always terminated) and returns true. Returns false and
// leaves `path` untouched when nothing is found or the path does not fit.
bool FindFile(const char* name, char* path, int length);

// Appends `dir` to the search list unless it is null or already listed.
void AddSearchDir(const char* dir);
