#pragma once
// The common controls the forms use: a page control with tab sheets and a
// status bar with fixed-width panels.
#include <string>
#include <vector>

#include "toolkit/Control.h"

namespace vorenta::toolkit {

class PageControl;

// One page; its window is a child of the page control.
class TabSheet : public Container {
 public:
  PageControl* Owner() const { return owner_; }

 private:
  friend class PageControl;
  PageControl* owner_ = nullptr;
};

struct PageControlArgs {
  Rect rect;
  int tabOrder = -1;
};

class PageControl : public Container {
 public:
  void Create(Container* parent, const PageControlArgs& args);
  // Adds a page after the others; it fills the area below the tabs.
  void AddPage(TabSheet& sheet, const std::string& caption);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  int ActivePageIndex() const { return TabCtrl_GetCurSel(Handle()); }
  void SetActivePageIndex(int index);
  TabSheet* ActivePage() const;

 protected:
  LRESULT OnNotify(NMHDR* header) override;

 private:
  void ShowActivePage();
  std::vector<TabSheet*> pages_;
};

struct StatusBarArgs {
  Rect rect;
  std::vector<int> panelWidths;
  bool lastPanelFills = false;  // the last panel reaches to the bar's right end
};

class StatusBar : public Control {
 public:
  void Create(Container* parent, const StatusBarArgs& args);
  int PanelCount() const { return static_cast<int>(SendMessageW(Handle(), SB_GETPARTS, 0, 0)); }
  // Right edges of the panels in client pixels (-1: to the end of the bar).
  std::vector<int> PanelRightEdges() const;
  std::string PanelText(int panel) const;
  void SetPanelText(int panel, const std::string& text);
};

}  // namespace vorenta::toolkit
