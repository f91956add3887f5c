// The common controls: the list view of rows in columns, and the progress bar.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "platform/Controls.h"

// Rows of texts in columns, several selectable at once. Rows can be dragged to another place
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

  // Replaces every row (UTF-8 texts, one per column) and selects Selected, the first focused.
  // Images gives each row's picture (an index from AddImage, or -1), when given.
  void SetRows(const std::vector<std::vector<std::string>>& Rows, const std::vector<std::size_t>& Selected,
               const std::vector<int>& Images = {});
  // A picture for the rows, fitted into the image size and centred; its index.
  int AddImage(const TBitmap& Picture);
  void SetRowImage(std::size_t Row, int Image);
  void SetCell(std::size_t Row, std::size_t Column, const std::string& Text);
  std::size_t RowCount() const { return FRows.size(); }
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
  std::size_t DropIndex(int X, int Y);
  std::vector<std::vector<std::string>> FRows;
  std::vector<int> FImages;
  std::vector<std::size_t> FSelected;
  std::uintptr_t FImageList = 0;
  bool FFilling = false, FDragging = false;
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
