// The program's resource folder: ../share/quillmate relative to the folder
// of the running executable (build/stage/bin -> build/stage/share/quillmate).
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

}  // namespace qmw
