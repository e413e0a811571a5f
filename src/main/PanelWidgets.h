// The two small widget wrappers of the control panel.
#pragma once

#include <string>
#include <vector>

#include "UIContext.h"

// A label formatted like printf; the text is cut at 254 characters.
void DOLABEL(gui::UIContext& ui, const gui::Rect& r, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A combo box over every entry of `names` (however many); with none it
// shows nothing and returns false. True when the user picked an entry.
bool DOCOMBOBOX(gui::UIContext& ui, const gui::Rect& r, const std::vector<std::string>& names, int& selected);
