// Modal file panels: ask the user for a file to open or a name to save to.
// On Linux the desktop's own chooser runs as a separate program (zenity,
// else kdialog, else Tk's wish) and the call waits until it has ended.
#pragma once

#include <string>

// Where a panel opens, and which files it offers first.
struct FilePanelOptions {
    // The folder it opens in; "" for the working directory.
    std::string folder;
    // A name extension such as ".txt", or "" for none. The panel lists the
    // files that end in it (the others one choice away), and Tk's panel
    // takes a name typed without any extension to mean that name with it
    // while it lists them. A save panel also appends it to any name chosen
    // that does not end in it (case-sensitive): the question about
    // replacing a file and the path returned are about that final name.
    std::string extension;
    // The panel's title, such as "Open Library"; "" for the chooser's own.
    std::string title = "";
    // When given, the folder of the last file chosen through the panels
    // that share it: the panel opens there while it is an existing folder,
    // else in `folder`. A choice with an absolute path sets it to that
    // file's folder; a cancel leaves it as it was.
    std::string* lastFolder = nullptr;
};

// Shows an open panel for one existing file. On a choice copies its path
// into `path` (a buffer of `length` characters, always terminated) and
// returns true. Returns false and leaves `path` untouched when the user
// cancels, when the path does not fit, or when no chooser is available;
// also when the user asks to end the program while the panel is open
// (SIGINT, SIGTERM, the window's close request): the chooser is then ended,
// and the next poll of the window layer ends the program as at rest.
bool OpenFileDialog(char* path, int length);
bool OpenFileDialog(char* path, int length, const FilePanelOptions& options);

// Shows a save panel and otherwise behaves like OpenFileDialog. When the
// file chosen exists, asks whether to replace it: no shows the panel again.
// When the name chosen is a folder, says so and shows the panel again at
// that name.
// No extension is added unless `options` gives one.
bool SaveFileDialog(char* path, int length);
bool SaveFileDialog(char* path, int length, const FilePanelOptions& options);
