// Data-file lookup: a bare file name is tried as given (relative to the
// working directory, which the window layer makes the resource folder), then
// inside each directory of a process-wide search list.
#pragma once

#include <string>

// Looks `name` up. On success copies the path found into `path` (a buffer of
// `length` characters, always terminated) and returns true. Returns false and
// leaves `path` untouched when nothing is found or the path does not fit.
bool FindFile(const char* name, char* path, int length);
// The same for a path of any length: on success `path` holds the path found.
bool FindFile(const std::string& name, std::string& path);

// What a failed lookup of `name` searched, for a report to the user:
// "\"NAME\" was not found in /abs/working/dir (the working directory)",
// followed by ", DIR" for every directory of the search list, as listed.
// A place where the system could not tell whether the name is there (a
// symbolic link loop, a folder that cannot be searched, a path through a
// file) is named after those with its reason instead: "\"NAME\" was not
// found in ...; it cannot be looked up in DIR: REASON", with "; in DIR:
// REASON" for each further one ("\"NAME\" cannot be looked up in ..." when
// no place simply lacks it). An absolute name that the system cannot look
// at is named itself: "at NAME: REASON", not "in" the working directory.
std::string DescribeSearch(const std::string& name);

// The places of DescribeSearch whose reason is not that the name is not
// there: "cannot be looked up in PLACE: REASON", with "; in PLACE: REASON"
// for each further one; empty when every place simply lacks the name.
std::string DescribeLookupFailure(const std::string& name);

// Appends `dir` to the search list unless it is null or already listed.
void AddSearchDir(const char* dir);
