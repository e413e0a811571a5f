// Saving a file whole or not at all: the text goes to a temporary file
// beside the target, which replaces the target only once it is completely
// written, so a failed save (missing folder, full disk) leaves no partial
// file and the earlier file as it was.
#pragma once

#include <string>

// The step of a save that failed, and the system's reason.
struct ReplaceFailure {
    enum Step { Create, Write, Rename } step = Create;
    std::string reason;
};

// Writes `text` to `path` through a temporary file in the same folder
// (named `path` + a unique suffix), flushed to the disk before it is renamed
// over `path`. A file replaced keeps its permissions; a new one gets those
// the umask allows. On failure returns false with the step and reason in
// `failure`, having removed the temporary file.
bool replaceFileWith(const std::string& path, const std::string& text, ReplaceFailure& failure);
