// The program's resource folder: ../share/quillmate relative to the folder
// of the running executable (build/stage/bin -> build/stage/share/quillmate);
// and the folder the program was started from.
#pragma once

#include <string>

namespace qmw {

// The resource folder for an executable's path, or "" when the path has no
// folder part.
std::string resourceFolderFor(const std::string& executablePath);

// Makes `folder` the working directory when it is a readable, searchable
// directory; returns whether it did. Otherwise the working directory stays.
bool enterFolderIfReadable(const std::string& folder);

// The path of the running executable (from /proc/self/exe), or "".
std::string executablePath();

// Remembers the working directory as the folder the program was started
// from: called before the resource folder becomes the working directory.
void rememberStartFolder();
// That folder as an absolute path, or "" when it was not remembered (or
// could not be read: a folder removed meanwhile). The user's own files
// (recorded strokes) are looked for there rather than among the data files.
const std::string& startFolder();

}  // namespace qmw
