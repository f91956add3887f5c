// The console window sspack.exe runs in, for a start by Explorer (pictures dropped onto it),
// whose console closes with the program.
#pragma once

// Whether the console belongs to this program alone (Explorer made it for this start), so that
// it closes, and takes what was printed with it, once the program ends.
bool ConsoleIsOwnOnly();

// Asks for a key and waits for it at the console's keyboard; returns at once when the input is
// not a console.
void WaitForKey();
