#include "toolkit/StdControls.h"

#include <optional>

#include "toolkit/Text.h"

namespace vorenta::toolkit {
namespace {

// Flat controls get a thin edge instead of the sunken client edge.
DWORD EdgeStyle(bool border) { return border ? WS_EX_CLIENTEDGE : WS_EX_STATICEDGE; }

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

// The clipboard's text, or nothing when it holds none or another program
// holds it open.
std::optional<std::wstring> ClipboardText(HWND owner) {
  if (!OpenClipboard(owner)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = std::wstring(chars);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// How the static control draws a left-aligned caption without word wrap.
constexpr UINT kLabelTextFormat = DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX;

// The size of a caption as the window draws it, in the font it has now.
SIZE CaptionExtent(HWND window, const std::string& caption) {
  // An empty caption still keeps the height of a line, as a space does.
  const std::wstring text = Wide(caption.empty() ? " " : caption);
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  RECT extent{};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent,
            kLabelTextFormat | DT_CALCRECT);
  // A last glyph that reaches past its advance (a negative C width, as in
  // italic faces) would lose its right edge.
  ABC last{};
  if (GetCharABCWidthsW(dc, text.back(), text.back(), &last) && last.abcC < 0)
    extent.right -= last.abcC;
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return {extent.right - extent.left, extent.bottom - extent.top};
}

// Paints through BeginPaint/EndPaint with the control's font selected.
template <class PaintFn>
void Paint(Control& control, PaintFn paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control.Handle(), &ps);
  HGDIOBJ oldFont = SelectObject(dc, FontHandle(control.GetFont()));
  RECT client;
  GetClientRect(control.Handle(), &client);
  paint(dc, client);
  SelectObject(dc, oldFont);
  EndPaint(control.Handle(), &ps);
}

}  // namespace

void Button::Create(Container* parent, const ButtonArgs& args) {
  CreateHandle({.parent = parent,
                .className = WC_BUTTONW,
                .style = BS_PUSHBUTTON | TabStopStyle(args.tabOrder),
                .rect = args.rect,
                .text = args.caption,
                .visible = args.visible,
                .tabOrder = args.tabOrder});
}

void Button::OnCommand(WORD code) {
  if (code == BN_CLICKED) RunHandler(onClick);
}

LRESULT EditBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR:
      if (onKeyPress) {
        auto key = static_cast<wchar_t>(wParam);
        RunHandler([&] { onKeyPress(key); });
        if (key == 0) return 0;
        wParam = key;
      }
      break;
    case WM_PASTE:
      if (onPaste && !ReadOnly() && PasteThroughHandler()) return 0;
      break;
    case WM_KEYDOWN:
      // The control pastes on Shift+Insert by itself, without a WM_PASTE that
      // the handler would see.
      if (onPaste && wParam == VK_INSERT && GetKeyState(VK_SHIFT) < 0 &&
          GetKeyState(VK_CONTROL) >= 0) {
        SendMessageW(Handle(), WM_PASTE, 0, 0);
        return 0;
      }
      break;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case EM_GETLINE:
      // A password edit gives its text to nobody who asks by message, as
      // Windows does for other programs and Wine does not; the program reads
      // it through Text().
      if (GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_PASSWORD) {
        if (message == WM_GETTEXT && wParam > 0) *reinterpret_cast<wchar_t*>(lParam) = L'\0';
        return 0;
      }
      break;
    case WM_LBUTTONUP: {
      const LRESULT result = Control::HandleMessage(message, wParam, lParam);
      RunHandler(onClick);
      return result;
    }
    case WM_LBUTTONDBLCLK: {
      const LRESULT result = Control::HandleMessage(message, wParam, lParam);
      RunHandler(onDblClick);
      return result;
    }
    default:
      break;
  }
  return Control::HandleMessage(message, wParam, lParam);
}

bool EditBase::PasteThroughHandler() {
  const std::optional<std::wstring> clipboard = ClipboardText(Handle());
  if (!clipboard) return false;
  std::string text = Narrow(*clipboard);
  bool handled = false;  // a handler that fails pastes nothing
  RunHandler([&] {
    onPaste(text);
    handled = true;
  });
  if (handled && !text.empty())
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  return true;
}

void EditBase::OnCommand(WORD code) {
  if (code == EN_CHANGE) RunHandler(onChange);
}

void Edit::Create(Container* parent, const EditArgs& args) {
  CreateHandle({.parent = parent,
                .className = WC_EDITW,
                .style = ES_AUTOHSCROLL | (args.readOnly ? ES_READONLY : 0) |
                         (args.passwordChar ? ES_PASSWORD : 0) | TabStopStyle(args.tabOrder),
                .exStyle = EdgeStyle(args.border),
                .rect = args.rect,
                .text = args.text,
                .visible = args.visible,
                .tabOrder = args.tabOrder});
  // Set explicitly: the common controls' default mask character is a dot.
  if (args.passwordChar) SendMessageW(Handle(), EM_SETPASSWORDCHAR, args.passwordChar, 0);
}

void Memo::Create(Container* parent, const MemoArgs& args) {
  wantTabs_ = args.wantTabs;
  CreateHandle({.parent = parent,
                .className = WC_EDITW,
                .style = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN |
                         TabStopStyle(args.tabOrder) | (args.verticalScrollBar ? WS_VSCROLL : 0),
                .exStyle = EdgeStyle(args.border),
                .rect = args.rect,
                .text = JoinLines(args.lines),
                .visible = args.visible,
                .tabOrder = args.tabOrder});
}

LRESULT Memo::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_GETDLGCODE) return EditBase::HandleMessage(message, wParam, lParam);
  // The dialog manager selects all the text of a control that entered by Tab
  // and says DLGC_HASSETSEL: in a memo the next key would replace every line.
  LRESULT code = EditBase::HandleMessage(message, wParam, lParam) & ~LRESULT{DLGC_HASSETSEL};
  if (wantTabs_) return code;
  // A multi-line edit asks the dialog manager for every key, Tab included,
  // and then does nothing with Tab inside a window that is not a dialog
  // (Wine), or types it (Windows). For the Tab key alone it declines, so the
  // dialog manager moves the focus; Enter and the rest still come here.
  code &= ~LRESULT{DLGC_WANTTAB};
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_TAB)
    code &= ~LRESULT{DLGC_WANTMESSAGE};
  return code;
}

std::vector<std::string> Memo::Lines() const {
  std::vector<std::string> lines;
  const std::string text = Text();
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

void ComboBox::Create(Container* parent, const ComboBoxArgs& args) {
  // The height given at creation includes the drop-down list.
  Rect withList = args.rect;
  withList.height += 200;
  CreateHandle({.parent = parent,
                .className = WC_COMBOBOXW,
                .style = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | TabStopStyle(args.tabOrder),
                .rect = withList,
                .visible = args.visible,
                .tabOrder = args.tabOrder});
  // The closed box is as high as its edit field plus the frame (3 pixels each side).
  SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), args.rect.height - 6);
  SetItems(args.items);
  SetText(args.text);
}

std::vector<std::string> ComboBox::Items() const {
  std::vector<std::string> items;
  const auto count = SendMessageW(Handle(), CB_GETCOUNT, 0, 0);
  for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
    std::wstring item(static_cast<size_t>(SendMessageW(Handle(), CB_GETLBTEXTLEN, i, 0)) + 1,
                      L'\0');
    const auto length =
        SendMessageW(Handle(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(length > 0 ? length : 0));
    items.push_back(Narrow(item));
  }
  return items;
}

void ComboBox::SetItems(const std::vector<std::string>& items) {
  // Replacing the list keeps the text in the box, as a list load does.
  const std::string text = Text();
  SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
  for (const auto& item : items)
    SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  SetText(text);
}

void ComboBox::OnCommand(WORD code) {
  if (code == CBN_EDITCHANGE) {
    RunHandler(onChange);
  } else if (code == CBN_SELCHANGE) {
    // The box's own text follows the choice only after this notification;
    // handlers must already see the chosen item.
    const int index = ItemIndex();
    if (index >= 0) SetText(Items()[static_cast<size_t>(index)]);
    RunHandler(onChange);
  }
}

void Label::Create(Container* parent, const LabelArgs& args) {
  autoSize_ = args.autoSize;
  // Creation sets the font, which fits the label to its caption.
  CreateHandle({.parent = parent,
                .className = WC_STATICW,
                .style = SS_LEFTNOWORDWRAP | SS_NOTIFY | SS_NOPREFIX,
                .rect = args.rect,
                .text = args.caption,
                .visible = args.visible,
                .font = args.font,
                .cursor = args.cursor});
}

LRESULT Label::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = Control::HandleMessage(message, wParam, lParam);
  if (autoSize_ && (message == WM_SETTEXT || message == WM_SETFONT)) FitToCaption();
  return result;
}

void Label::FitToCaption() {
  const SIZE extent = CaptionExtent(Handle(), Text());
  const Rect bounds = BoundsRect();
  if (bounds.width != extent.cx || bounds.height != extent.cy)
    SetBoundsRect({bounds.left, bounds.top, extent.cx, extent.cy});
}

void Label::OnCommand(WORD code) {
  if (code == STN_CLICKED) RunHandler(onClick);
}

HBRUSH Label::OnCtlColor(HDC hdc) {
  SetTextColor(hdc, TextColor(GetFont()));
  SetBkMode(hdc, TRANSPARENT);
  return GetSysColorBrush(COLOR_BTNFACE);
}

void GroupBox::Create(Container* parent, const GroupBoxArgs& args) {
  RegisterOwnClass(L"TGroupBox");
  CreateHandle({.parent = parent,
                .className = L"TGroupBox",
                .style = WS_CLIPCHILDREN,
                .exStyle = WS_EX_CONTROLPARENT,
                .rect = args.rect,
                .text = args.caption,
                .visible = args.visible,
                .tabOrder = args.tabOrder});
}

LRESULT GroupBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return Container::HandleMessage(message, wParam, lParam);
  Paint(*this, [this](HDC dc, RECT client) {
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    RECT frame = client;
    frame.top += metrics.tmHeight / 2 - 1;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    const std::wstring caption = Wide(Text());
    if (caption.empty()) return;
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, TextColor(GetFont()));
    RECT text{8, 0, client.right - 8, metrics.tmHeight};
    DrawTextW(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    DrawTextW(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX);
  });
  return 0;
}

void Bevel::Create(Container* parent, const BevelArgs& args) {
  RegisterOwnClass(L"TBevel");
  CreateHandle({.parent = parent, .className = L"TBevel", .rect = args.rect});
}

LRESULT Bevel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return Control::HandleMessage(message, wParam, lParam);
  Paint(*this, [](HDC dc, RECT client) { DrawEdge(dc, &client, EDGE_ETCHED, BF_BOTTOM); });
  return 0;
}

void Image::Create(Container* parent, const ImageArgs& args) {
  bitmap_ = args.bitmap;
  RegisterOwnClass(L"TImage");
  CreateHandle(
      {.parent = parent, .className = L"TImage", .rect = args.rect, .cursor = args.cursor});
}

LRESULT Image::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(*this, [this](HDC dc, RECT client) {
        if (!bitmap_) return;
        BITMAP info;
        GetObjectW(bitmap_, sizeof info, &info);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, bitmap_);
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, info.bmWidth, info.bmHeight,
                   SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
      });
      return 0;
    case WM_LBUTTONUP:
      RunHandler(onClick);
      return 0;
    default:
      return Control::HandleMessage(message, wParam, lParam);
  }
}

}  // namespace vorenta::toolkit
