// The console as the tool writes to it: its texts are UTF-8.
#pragma once

// Makes a console the tool writes to show UTF-8 as the characters it stands for; output to a
// file or a pipe stays the same bytes.
void UseUtf8Console();
