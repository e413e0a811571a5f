/*
 * Two panel helpers that turn printf-style text and string lists into the plain C strings the UI
 * context takes.
 */
#include "PanelWidgets.h"

#include <cstdarg>
#include <cstdio>

void DOLABEL(gui::UIContext& ui, const gui::Rect& r, const char* format, ...)
{
    char text[255];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ui.doLabel(r, text);
}

bool DOCOMBOBOX(gui::UIContext& ui, const gui::Rect& r, const std::vector<std::string>& names, int& selected)
{
    if (names.empty())
        return false;
    // The pointers borrow from `names`, so they last only for this call.
    std::vector<const char*> texts;
    texts.reserve(names.size());
    for (const std::string& n : names)
        texts.push_back(n.c_str());
    return ui.doComboBox(r, int(texts.size()), texts.data(), &selected);
}
