#include "toolkit/DataGrid.h"

#include <algorithm>
#include <iterator>

#include "toolkit/Text.h"

namespace vorenta::toolkit {
namespace {

const wchar_t kIndicator[] = L"\x25B6";  // the current row's mark

}  // namespace

DataGrid::~DataGrid() {
  if (data_) data_->SetListener(nullptr);
}

void DataGrid::Create(Container* parent, const DataGridArgs& args) {
  CreateHandle({.parent = parent,
                .className = WC_LISTVIEWW,
                // No LVS_SINGLESEL: with it, every select walks all rows under
                // Wine (tens of milliseconds per move in 100,000 rows). The
                // grid keeps the selection to the current row itself.
                .style = LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER |
                         TabStopStyle(args.tabOrder),
                .exStyle = WS_EX_CLIENTEDGE,
                .rect = args.rect,
                .tabOrder = args.tabOrder,
                .font = args.titleFont});
  ListView_SetExtendedListViewStyle(Handle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  RebuildListColumns();
}

void DataGrid::SetDataSource(GridData* data) {
  if (data_) data_->SetListener(nullptr);
  data_ = data;
  if (data_) data_->SetListener(this);
  DataSetChanged();
}

GridColumn DataGrid::Column(int column) const {
  GridColumn result = columns_.at(static_cast<size_t>(column));
  // The user may have dragged a divider since.
  if (const int shown = ListColumnOf(column); shown >= 0)
    result.width = ListView_GetColumnWidth(Handle(), shown);
  return result;
}

void DataGrid::SetColumnWidth(int column, int width) {
  columns_.at(static_cast<size_t>(column)).width = width;
  if (const int shown = ListColumnOf(column); shown >= 0)
    ListView_SetColumnWidth(Handle(), shown, width);
}

void DataGrid::SetColumnVisible(int column, bool visible) {
  ReadBackWidths();
  auto& target = columns_.at(static_cast<size_t>(column));
  if (target.visible == visible) return;
  target.visible = visible;
  RebuildListColumns();
}

void DataGrid::SetColumnLayout(std::span<const ColumnLayout> layout) {
  const size_t count = std::min(layout.size(), columns_.size());
  for (size_t i = 0; i < count; ++i) {
    columns_[i].width = layout[i].width;
    columns_[i].visible = layout[i].visible;
  }
  RebuildListColumns();
}

int DataGrid::VisibleRowCount() const {
  if (!data_ || !data_->Active()) return 0;
  return std::max(data_->RowCount(), 1);
}

std::string DataGrid::DisplayText(int row, int column) const {
  if (!data_ || !data_->Active() || row < 0 || row >= data_->RowCount()) return {};
  return data_->CellText(row, column);
}

int DataGrid::ListColumnOf(int column) const {
  const auto it = std::find(shownColumns_.begin(), shownColumns_.end(), column);
  return it == shownColumns_.end() ? -1 : static_cast<int>(it - shownColumns_.begin()) + 1;
}

void DataGrid::ReadBackWidths() {
  for (size_t i = 0; i < shownColumns_.size(); ++i)
    columns_[static_cast<size_t>(shownColumns_[i])].width =
        ListView_GetColumnWidth(Handle(), static_cast<int>(i) + 1);
}

void DataGrid::RebuildListColumns() {
  SetWindowRedraw(Handle(), FALSE);
  while (ListView_DeleteColumn(Handle(), 0)) {
  }
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH | LVCF_TEXT;
  column.cx = kIndicatorWidth;
  std::wstring title;
  column.pszText = title.data();
  ListView_InsertColumn(Handle(), 0, &column);
  shownColumns_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].visible) continue;
    title = Wide(columns_[i].title);
    column.cx = columns_[i].width;
    column.pszText = title.data();
    shownColumns_.push_back(static_cast<int>(i));
    ListView_InsertColumn(Handle(), static_cast<int>(shownColumns_.size()), &column);
  }
  SetWindowRedraw(Handle(), TRUE);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void DataGrid::DataSetChanged() {
  columns_.clear();
  if (data_ && data_->Active()) {
    for (int field = 0; field < data_->FieldCount(); ++field)
      columns_.push_back({.title = data_->FieldName(field)});
  }
  RebuildListColumns();
  RowsChanged();
}

void DataGrid::RowsChanged() {
  // LVSICF_NOSCROLL would keep a stale scroll position into a shorter list.
  ListView_SetItemCountEx(Handle(), VisibleRowCount(), 0);
  InvalidateRect(Handle(), nullptr, TRUE);
  CurrentRowChanged();
}

void DataGrid::CurrentRowChanged() {
  const int current = data_ && data_->Active() ? data_->CurrentRow() : -1;
  const int previous = highlighted_;
  following_ = true;
  // The row before keeps its selection through a new count of rows.
  if (previous >= 0 && previous != current && previous < ListView_GetItemCount(Handle()))
    ListView_SetItemState(Handle(), previous, 0, LVIS_SELECTED);
  if (current >= 0) {
    ListView_SetItemState(Handle(), current, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(Handle(), current, FALSE);
  } else {
    // No rows: at most the one blank row is in the list.
    ListView_SetItemState(Handle(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  following_ = false;
  highlighted_ = current;
  // The indicator column moves with the current row.
  if (previous >= 0 && previous < ListView_GetItemCount(Handle()))
    ListView_RedrawItems(Handle(), previous, previous);
  if (current >= 0) ListView_RedrawItems(Handle(), current, current);
}

void DataGrid::KeepSingleSelection() {
  // Shift and Ctrl with a click or a key select more than one row.
  if (ListView_GetSelectedCount(Handle()) <= 1) return;
  following_ = true;
  ListView_SetItemState(Handle(), -1, 0, LVIS_SELECTED);
  if (highlighted_ >= 0)
    ListView_SetItemState(Handle(), highlighted_, LVIS_SELECTED, LVIS_SELECTED);
  following_ = false;
}

LRESULT DataGrid::OnNotify(NMHDR* header) {
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
      if (!(item.mask & LVIF_TEXT) || item.cchTextMax <= 0) return 0;
      std::wstring text;
      if (item.iSubItem == 0) {
        if (item.iItem == highlighted_) text = kIndicator;
      } else if (static_cast<size_t>(item.iSubItem) <= shownColumns_.size()) {
        text = Wide(DisplayText(item.iItem, shownColumns_[static_cast<size_t>(item.iSubItem) - 1]));
      }
      const size_t length = std::min(text.size(), static_cast<size_t>(item.cchTextMax) - 1);
      text.copy(item.pszText, length);
      item.pszText[length] = L'\0';
      return 0;
    }
    case LVN_ITEMCHANGED: {
      // A key in the grid moved the focus: the data set follows.
      const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      if (following_ || !data_ || !data_->Active() || change->iItem < 0) return 0;
      if ((change->uNewState & LVIS_FOCUSED) && !(change->uOldState & LVIS_FOCUSED) &&
          change->iItem < data_->RowCount() && change->iItem != data_->CurrentRow())
        data_->SetCurrentRow(change->iItem);
      KeepSingleSelection();
      return 0;
    }
    case NM_CUSTOMDRAW:
      return OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    case LVN_ODSTATECHANGED:
      if (!following_) KeepSingleSelection();
      return 0;
    case NM_CLICK: {
      // A click on the blank row of an empty data set counts too: there is
      // no row to move to, and the handler reads empty fields.
      const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
      if (!data_ || !data_->Active() || click->iItem < 0 || click->iItem >= VisibleRowCount())
        return 0;
      if (click->iItem < data_->RowCount() && click->iItem != data_->CurrentRow())
        data_->SetCurrentRow(click->iItem);
      RunHandler(onCellClick);
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT DataGrid::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      if (draw.iSubItem != 0) return CDRF_DODEFAULT;
      break;
    default:
      return CDRF_DODEFAULT;
  }
  // The indicator column is drawn as a fixed column, in the button face,
  // with a small triangle at the current row: the glyph of its text does
  // not fit the column's width.
  const int row = static_cast<int>(draw.nmcd.dwItemSpec);
  RECT cell;
  ListView_GetItemRect(Handle(), row, &cell, LVIR_BOUNDS);  // the whole row, scrolled
  cell.right = cell.left + ListView_GetColumnWidth(Handle(), 0);
  HDC dc = draw.nmcd.hdc;
  FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
  if (row == highlighted_) {
    const int middle = (cell.top + cell.bottom) / 2;
    const POINT triangle[] = {
        {cell.left + 3, middle - 4}, {cell.left + 3, middle + 4}, {cell.left + 7, middle}};
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, triangle, static_cast<int>(std::size(triangle)));
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
  }
  return CDRF_SKIPDEFAULT;
}

LRESULT DataGrid::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The header tells its list view about a dragged divider; remember the
  // width so that hiding or showing a column keeps it.
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == HDN_ENDTRACKW || header->code == HDN_ENDTRACKA) {
      const LRESULT result = Control::HandleMessage(message, wParam, lParam);
      ReadBackWidths();
      return result;
    }
  }
  return Control::HandleMessage(message, wParam, lParam);
}

}  // namespace vorenta::toolkit
