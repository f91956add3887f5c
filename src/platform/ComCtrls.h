// The common controls: the list view of rows in columns, and the progress bar.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "platform/Controls.h"

// Rows of texts in columns, several selectable at once. The list holds only how many rows there
// are: each row's texts and picture are asked of RowText and RowImage as it comes into sight, so
// that thousands of rows cost no more than the few shown. Rows can be dragged to another place
// (OnMoveSelected) and files dropped onto it (OnDropFiles, with AcceptFiles).
class TListView : public TWinControl {
 public:
  explicit TListView(TComponent* AOwner);
  struct TColumn {
    std::string Caption;
    int Width = 100;  // at 96 dpi; scaled with the form
  };
  // Set before the window is made.
  std::vector<TColumn> Columns;
  // Gives a column another width (at 96 dpi), also once the window is made.
  void SetColumnWidth(std::size_t Column, int Width);
  bool AcceptFiles = false;
  // The size of the small pictures beside the rows, at 96 dpi; 0: none. Set before the window
  // is made.
  int ImageWidth = 0, ImageHeight = 0;

  // A row's text in a column (UTF-8), and its picture (an index from AddImage, or -1).
  std::function<std::string(std::size_t Row, std::size_t Column)> RowText;
  std::function<int(std::size_t Row)> RowImage;

  // The rows are now Count, every one asked for again, with Selected chosen (the first focused).
  void SetRows(std::size_t Count, const std::vector<std::size_t>& Selected);
  // Rows First to Last changed their text or picture: those in sight are asked for again.
  void RowsChanged(std::size_t First, std::size_t Last);
  // A picture for the rows, fitted into the image size and centred; its index.
  int AddImage(const TBitmap& Picture);
  std::size_t RowCount() const { return FCount; }
  // The selected rows in ascending order.
  std::vector<std::size_t> Selection();

  TNotifyEvent OnSelectionChange;
  // A key pressed in the list; true when it was used.
  std::function<bool(std::uintptr_t Key, bool Control)> OnKey;
  // The selected rows were dragged before row Before (RowCount: to the end).
  std::function<void(std::size_t Before)> OnMoveSelected;
  // Files or folders dropped onto the list, as UTF-8 paths.
  std::function<void(const std::vector<std::string>& Paths)> OnDropFiles;

  void WndProc(TMessage& Message) override;
  void ChangeScale(int M, int D) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void ReflectedMessage(TMessage& Message) override;
  // The image list went with the window.
  void WindowDestroyed() override { FImageList = 0; }

 private:
  void FillWindow();
  // Answers the control's question for a row's text or picture.
  void GiveRow(void* Info, bool WideText);
  // Keeps FSelected as the control changes rows First to Last (-1: every row) from OldState to
  // NewState, and tells OnSelectionChange.
  void SelectionChanged(int First, int Last, unsigned NewState, unsigned OldState);
  void SelectRows(std::size_t First, std::size_t Last, bool Selected);
  void ReadSelection();
  int FindRow(const wchar_t* Text, bool Partial, int Start);
  std::size_t DropIndex(int X, int Y);
  std::size_t FCount = 0;
  std::vector<std::size_t> FSelected;  // in ascending order, as the control has them
  std::uintptr_t FImageList = 0;
  void HandleMessage(TMessage& Message);
  bool FFilling = false, FDragging = false;
  bool FInInput = false, FSelectionChanged = false;  // within a key or mouse message; told after it
  int FScaleM = 1, FScaleD = 1;
};

// Shows how far a piece of work is, from 0 to Max.
class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* AOwner);
  void SetMax(int Value);
  void SetPosition(int Value);
  int Position() const { return FPosition; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;

 private:
  int FMax = 100, FPosition = 0;
};
