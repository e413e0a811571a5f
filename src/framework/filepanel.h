// Modal file panels: ask the user for a file to open or a name to save to.
// On Linux the desktop's own chooser runs as a separate program (zenity,
// else kdialog, else Tk's wish) and the call waits until it has ended.
#pragma once

// Shows an open panel for one existing file. On a choice copies its path
// into `path` (a buffer of `length` characters, always terminated) and
// returns true. Returns false and leaves `path` untouched when the user
// cancels, when the path does not fit, or when no chooser is available;
// also when the user asks to end the program while the panel is open
// (SIGINT, SIGTERM, the window's close request): the chooser is then ended,
// and the next poll of the window layer ends the program as at rest.
bool OpenFileDialog(char* path, int length);

// Shows a save panel and otherwise behaves like OpenFileDialog. When the
// file chosen exists, asks whether to replace it: no shows the panel again.
// No extension is added.
bool SaveFileDialog(char* path, int length);

// The same for a file whose name ends in `extension` (e.g. ".txt"): the
// panel lists such files, and a name chosen that does not end in it
// (case-sensitive) gets it appended. The question about replacing a file
// and the path returned are about that final name.
bool SaveFileDialog(char* path, int length, const char* extension);
