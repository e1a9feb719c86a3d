#pragma once
// A main window over a real book in a scratch program folder, with every
// message box recorded, for the tests of the records tab.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/Unit_DESCrypt.h"
#include "storage/ConnectionString.h"
#include "storage/NewBook.h"
#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Text.h"
#include "ui/Unit1.h"

namespace vorenta::ui {

// One record's ten texts, positions 1 to 10 of the record column order.
struct RecordTexts {
  std::string fenLei, xingMing, qq, shouJi, dianHua, chuanZhen, diZhi, youXiang, wangZhi, beiZhu;
};

class RecordsTab : public ::testing::Test {
 protected:
  RecordsTab() {
    storage::CreateBook(toolkit::Narrow((folder_.Path() / L"_.udb").wstring()),
                        {.databasePassword = settings::Settings{}.DatabasePassword,
                         .passwordCipherHex = crypto::EncryptToHex("abc123", "kex")});
    form_ = std::make_unique<TForm1>(settings::Settings{});
  }

  // Stores a record behind the window's back, as another copy would.
  void Store(const RecordTexts& r) {
    storage::TADOQuery& q = form_->ADOQuery1;
    q.SetSQL(
        "INSERT INTO data (分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注) "
        "VALUES (?,?,?,?,?,?,?,?,?,?)");
    const std::string* texts[] = {&r.fenLei,    &r.xingMing, &r.qq,       &r.shouJi,  &r.dianHua,
                                  &r.chuanZhen, &r.diZhi,    &r.youXiang, &r.wangZhi, &r.beiZhu};
    for (size_t i = 0; i < std::size(texts); ++i) q.Parameters()[i].SetText(*texts[i]);
    q.ExecSQL();
  }
  void StoreNames(const std::vector<std::string>& names, const std::string& category = "朋友") {
    for (const auto& name : names) Store({.fenLei = category, .xingMing = name});
  }
  // The names of the book's records, read by a statement of their own.
  std::vector<std::string> StoredNames() {
    storage::TADOQuery q(form_->ADOConnection1);
    q.SetSQL("Select 姓名 from data");
    q.Open();
    std::vector<std::string> names;
    for (int row = 0; row < q.RecordCount(); ++row)
      names.push_back(q.FieldOfRow(row, 0).AsString());
    return names;
  }
  // The names the grid lists, top to bottom.
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    const storage::TADOQuery& q = form_->ADOQuery1;
    if (!q.Active()) return names;
    for (int row = 0; row < q.RecordCount(); ++row)
      names.push_back(form_->DBGrid1.DisplayText(row, 2));
    return names;
  }
  // A click by the user: through the system, so that an error goes to the
  // general error report as it would.
  static void Press(toolkit::Button& button) { SendMessageW(button.Handle(), BM_CLICK, 0, 0); }
  // A left click on a row of the grid, as the list view reports it.
  void ClickRow(int row) {
    toolkit::DataGrid& grid = form_->DBGrid1;
    NMITEMACTIVATE click{};
    click.hdr = {grid.Handle(), static_cast<UINT_PTR>(grid.Id()), static_cast<UINT>(NM_CLICK)};
    click.iItem = row;
    click.iSubItem = 1;
    SendMessageW(GetParent(grid.Handle()), WM_NOTIFY, click.hdr.idFrom,
                 reinterpret_cast<LPARAM>(&click));
  }
  // The texts of the editor panel in record column order.
  std::vector<std::string> EditorTexts() const {
    const toolkit::Control* editors[] = {
        &form_->Edit_BianHao,  &form_->Edit_FenLei,  &form_->Edit_XingMing,  &form_->Edit_QQ,
        &form_->Edit_ShouJi,   &form_->Edit_DianHua, &form_->Edit_ChuanZhen, &form_->Edit_DiZhi,
        &form_->Edit_YouXiang, &form_->Edit_WangZhi, &form_->Memo_BeiZhu};
    std::vector<std::string> texts;
    for (const auto* editor : editors) texts.push_back(editor->Text());
    return texts;
  }
  void Type(const RecordTexts& r) {
    form_->Edit_FenLei.SetText(r.fenLei);
    form_->Edit_XingMing.SetText(r.xingMing);
    form_->Edit_QQ.SetText(r.qq);
    form_->Edit_ShouJi.SetText(r.shouJi);
    form_->Edit_DianHua.SetText(r.dianHua);
    form_->Edit_ChuanZhen.SetText(r.chuanZhen);
    form_->Edit_DiZhi.SetText(r.diZhi);
    form_->Edit_YouXiang.SetText(r.youXiang);
    form_->Edit_WangZhi.SetText(r.wangZhi);
    form_->Memo_BeiZhu.SetText(r.beiZhu);
  }
  // Every record's ten texts, read by a statement of its own, in stored order.
  std::vector<std::vector<std::string>> StoredRecords() {
    storage::TADOQuery q(form_->ADOConnection1);
    q.SetSQL("Select 分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注 from data");
    q.Open();
    std::vector<std::vector<std::string>> records;
    for (int row = 0; row < q.RecordCount(); ++row) {
      records.emplace_back();
      for (int field = 0; field < 10; ++field)
        records.back().push_back(q.FieldOfRow(row, field).AsString());
    }
    return records;
  }
  std::string Panel(int panel) const { return form_->StatusBar1.PanelText(panel); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
    return texts;
  }

  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace vorenta::ui
