#pragma once

#include <string>

// Prints a window program's text (UTF-8, lines ended with "\n") where its user sees it. A
// window program has no console of its own: output that whoever started it redirected (a
// pipe, a file) goes there, with lines ended as Windows ends them; started from a console,
// the text is written to that console; started from the desktop, it is shown in a message
// box titled with the product name, `boxText` when there is one (a message box wraps its
// lines itself: text wrapped for a console reads ragged there).
void PrintFromWindowProgram(const std::string& text, bool error, const std::string& boxText = {});
