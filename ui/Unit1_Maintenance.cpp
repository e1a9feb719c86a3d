// The settings tab's maintenance commands: compact and repair the book, and
// delete every record.
#include "storage/Unit_DB.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Seams.h"
#include "ui/Files.h"
#include "ui/Unit1.h"

namespace vorenta::ui {

void TForm1::ConnectMaintenanceHandlers() {
  Button11.onClick = [this] { Button11Click(); };
  Button9.onClick = [this] { Button9Click(); };
}

void TForm1::Button11Click() {
  const std::string book = toolkit::Seams().programFolder() + "_.udb";
  if (!FileExists(book)) {
    toolkit::ShowMessage("没有发现数据库\"_.udb\"文件.");
    return;
  }
  // The book is replaced under the connection; its next use opens it again.
  ADOConnection1.Close();
  toolkit::ShowMessage(storage::CompactDatabaseFile(book, settings_.DatabasePassword)
                           ? "数据库压缩完成."
                           : "数据库压缩失败.");
}

void TForm1::Button9Click() {
  if (!toolkit::ConfirmWarning("您真的要删除数据库中所有的记录吗?")) return;
  // Each step needs the one before; a failure stops them without a word,
  // and the grid stays as the failed step left it.
  try {
    ADOQuery1.SetSQL("delete from (data)");
    ADOQuery1.ExecSQL();
    Button_ClearAllEdit.Click();
    Button_Refresh.Click();
  } catch (...) {
  }
}

}  // namespace vorenta::ui
