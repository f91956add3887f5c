// Editing a show project's pictures the way a window does: a selection (indices in the list)
// removed, moved by dragging or by keys, the whole list sorted; and a built screen saver read back
// into a project that builds it again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "PictureInputs.h"
#include "ShowProject.h"

// What the list shows for a picture: its kept name, else its file's name.
std::string PictureShownName(const TProjectPicture& Picture);

// Inserts Paths before index At (at the end when At is past it); returns the indices they took.
std::vector<std::size_t> InsertPictures(TShowProject& Project, std::size_t At, const std::vector<std::string>& Paths);

// Selections may come in any order and hold repeats or indices past the end, which count once or
// not at all.
void RemovePictures(TShowProject& Project, const std::vector<std::size_t>& Selected);

// Moves the selected pictures, in their order, to stand together before the picture that was at
// index Before (at the end when Before is past it), as a drop does; returns their new indices.
std::vector<std::size_t> MovePicturesBefore(TShowProject& Project, const std::vector<std::size_t>& Selected,
                                            std::size_t Before);

// Moves each selected picture Delta places up (negative) or down, as the keyboard does; a
// picture stops at the list's end or behind a selected one that stopped. Returns the new indices.
std::vector<std::size_t> ShiftPictures(TShowProject& Project, const std::vector<std::size_t>& Selected, int Delta);

// Name: natural order of the shown names; Date: by the date taken, equal dates by name; None
// leaves the list as it is. Stable.
void SortPictures(TShowProject& Project, TPictureOrder Order);

// Reads a screen saver built from a package of this format back for editing: its pictures (under
// their kept names), texture and sound are written as files into Folder, which the project then
// names, and its settings are the project's. The output is the screen saver itself. Exception
// when the file carries no package or a piece lies outside it.
TShowProject ProjectFromScreenSaver(const std::string& FileName, const std::string& Folder);
