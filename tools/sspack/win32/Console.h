// The console window sspack.exe runs in: its texts are UTF-8, and a start by Explorer (pictures
// dropped onto it) makes a console that closes with the program.
#pragma once

// Makes a console the tool writes to show UTF-8 as the characters it stands for; output to a
// file or a pipe stays the same bytes.
void UseUtf8Console();

// Whether the console belongs to this program alone (Explorer made it for this start), so that
// it closes, and takes what was printed with it, once the program ends.
bool ConsoleIsOwnOnly();

// Asks for a key and waits for it at the console's keyboard; returns at once when the input is
// not a console.
void WaitForKey();
