#include "toolkit/ComCtrls.h"

#include "toolkit/Text.h"

namespace vorenta::toolkit {
namespace {

// Where a page sits within its page control: below the row of tabs.
constexpr int kPageInset = 4;
constexpr int kTabRowHeight = 24;

}  // namespace

void PageControl::Create(Container* parent, const PageControlArgs& args) {
  // WS_CLIPCHILDREN keeps the tab control from painting over its pages;
  // WS_EX_CONTROLPARENT lets Tab walk into them.
  CreateHandle({.parent = parent,
                .className = WC_TABCONTROLW,
                .style = WS_CLIPCHILDREN | TabStopStyle(args.tabOrder),
                .exStyle = WS_EX_CONTROLPARENT,
                .rect = args.rect,
                .tabOrder = args.tabOrder});
}

void PageControl::AddPage(TabSheet& sheet, const std::string& caption) {
  RegisterOwnClass(L"TTabSheet");
  RECT client;
  GetClientRect(Handle(), &client);
  sheet.owner_ = this;
  sheet.CreateHandle({.parent = this,
                      .className = L"TTabSheet",
                      .style = WS_CLIPCHILDREN,
                      .exStyle = WS_EX_CONTROLPARENT,
                      .rect = {kPageInset, kTabRowHeight, client.right - 2 * kPageInset,
                               client.bottom - kTabRowHeight - kPageInset},
                      .text = caption,
                      .visible = false});
  std::wstring text = Wide(caption);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text.data();
  TabCtrl_InsertItem(Handle(), static_cast<int>(pages_.size()), &item);
  pages_.push_back(&sheet);
  if (pages_.size() == 1) SetActivePageIndex(0);
}

void PageControl::SetActivePageIndex(int index) {
  TabCtrl_SetCurSel(Handle(), index);
  ShowActivePage();
}

TabSheet* PageControl::ActivePage() const {
  const int index = ActivePageIndex();
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void PageControl::ShowActivePage() {
  TabSheet* active = ActivePage();
  for (TabSheet* page : pages_) page->SetVisible(page == active);
}

LRESULT PageControl::OnNotify(NMHDR* header) {
  if (header->code == TCN_SELCHANGE) ShowActivePage();
  return 0;
}

void StatusBar::Create(Container* parent, const StatusBarArgs& args) {
  // Placed where the layout says, not docked by the control itself.
  CreateHandle({.parent = parent,
                .className = STATUSCLASSNAMEW,
                .style = CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER,
                .rect = args.rect});
  std::vector<int> edges;
  int right = 0;
  for (int width : args.panelWidths) edges.push_back(right += width);
  if (args.lastPanelFills && !edges.empty()) edges.back() = -1;
  SendMessageW(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

std::vector<int> StatusBar::PanelRightEdges() const {
  std::vector<int> edges(static_cast<size_t>(PanelCount()));
  SendMessageW(Handle(), SB_GETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  return edges;
}

std::string StatusBar::PanelText(int panel) const {
  const auto length =
      LOWORD(SendMessageW(Handle(), SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0));
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(Handle(), SB_GETTEXTW, static_cast<WPARAM>(panel),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return Narrow(text);
}

void StatusBar::SetPanelText(int panel, const std::string& text) {
  SendMessageW(Handle(), SB_SETTEXTW, static_cast<WPARAM>(panel),
               reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

}  // namespace vorenta::toolkit
