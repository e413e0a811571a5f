// Saving a file whole or not at all: the text goes to a temporary file
// beside the target, which replaces the target only once it is completely
// written, so a failed save (missing folder, full disk) leaves no partial
// file and the earlier file as it was.
#pragma once

#include <string>

// The step of a save that failed, and the system's reason. SyncFolder: the
// file is in place, but its folder could not be flushed to the disk, so a
// crash could still undo the save.
struct ReplaceFailure {
    enum Step { Create, Write, Rename, SyncFolder } step = Create;
    std::string reason;
};

// Writes `text` to `path` through a temporary file in the same folder,
// flushed to the disk before it is renamed over `path`; the folder is then
// flushed too, so that the new file survives a crash. A symbolic link at
// `path` stays: the file it leads to is replaced (or made, for a link to
// nothing). A file replaced keeps its permissions; a new one gets those a
// file created there gets (the umask, or the folder's default ACL), and the
// process's umask is never changed. The temporary name fits any name that
// fits the folder's file system (its own limit on a name's length). On
// failure returns false with the step and reason in `failure`, having
// removed the temporary file.
bool replaceFileWith(const std::string& path, const std::string& text, ReplaceFailure& failure);
