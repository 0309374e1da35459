#pragma once

namespace bench {

// Opens the program's window at 60 frames a second and registers its widget factories, as the
// program does at start-up; false when no window can be opened.
bool openProgramWindow();

// Asks the application loop to end, as closing the window does.
void endTheLoop();

}  // namespace bench
