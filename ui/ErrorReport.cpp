#include "ui/ErrorReport.h"

#include <new>
#include <stdexcept>
#include <system_error>

#include "settings/Settings.h"
#include "storage/Unit_DB.h"
#include "storage/jet/JetError.h"
#include "storage/sql/SqlError.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Seams.h"
#include "ui/ErrorLog.h"

namespace vorenta::ui {
namespace {

using jet::ErrorKind;

constexpr char kInternal[] = "程序内部错误,操作没有完成.详情见 Vorenta.log.";

const char* KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::CorruptFile:
      return "CorruptFile";
    case ErrorKind::WrongPassword:
      return "WrongPassword";
    case ErrorKind::NotFound:
      return "NotFound";
    case ErrorKind::Constraint:
      return "Constraint";
    case ErrorKind::Io:
      return "Io";
    case ErrorKind::Unsupported:
      return "Unsupported";
    case ErrorKind::InUse:
      return "InUse";
    case ErrorKind::TextTooLong:
      return "TextTooLong";
    case ErrorKind::DiskFull:
      return "DiskFull";
    case ErrorKind::AccessDenied:
      return "AccessDenied";
    case ErrorKind::ForeignJournal:
      return "ForeignJournal";
    case ErrorKind::NeedsRecovery:
      return "NeedsRecovery";
  }
  return "?";
}

// Every error of the engine that reaches a window is about the one book
// beside the program, so the message names it by its file name.
std::string BookMessage(const jet::JetError& e) {
  switch (e.Kind()) {
    case ErrorKind::CorruptFile:
      return "数据库\"_.udb\"已损坏或不是有效的数据库文件,请用备份恢复.详情见 Vorenta.log.";
    case ErrorKind::WrongPassword:
      return "数据库\"_.udb\"的密码与本程序的设置不符,无法打开.如果改过 Vorenta.ini 中的 "
             "DatabasePassword,请改回原值.";
    case ErrorKind::NotFound:
      return "数据库\"_.udb\"中缺少所需的表或字段.详情见 Vorenta.log.";
    case ErrorKind::Constraint:
      return "数据库拒绝了这次修改,记录没有保存.详情见 Vorenta.log.";
    case ErrorKind::Io:
      return "读写数据库\"_.udb\"时出错.详情见 Vorenta.log.";
    case ErrorKind::Unsupported:
      return "数据库\"_.udb\"中有本程序不支持的结构,操作没有完成.详情见 Vorenta.log.";
    case ErrorKind::InUse:
      return "数据库\"_.udb\"正被其他程序使用,请稍后再试.";
    case ErrorKind::TextTooLong:
      return "\"" + e.Subject() + "\"的内容太长,请删减后再试.";
    case ErrorKind::DiskFull:
      return "磁盘空间不足,无法写入数据库\"_.udb\".请腾出空间后再试.";
    case ErrorKind::AccessDenied:
      return "没有读写数据库\"_.udb\"的权限,请检查文件是否只读.";
    case ErrorKind::ForeignJournal:
      return "数据库\"_.udb\"旁的日志文件\"_.udb-journal\"与它不符,没有使用.两个文件都保持原样,"
             "详情见 Vorenta.log.";
    case ErrorKind::NeedsRecovery:
      return "数据库\"_.udb\"的上一次修改没有完成,而能撤销它的日志文件\"_.udb-"
             "journal\"已损坏或缺失,"
             "数据库可能只改了一半.两个文件都保持原样,请用备份恢复.详情见 Vorenta.log.";
  }
  return kInternal;
}

ErrorText DescribeJetError(const jet::JetError& e) {
  std::string message = BookMessage(e);
  if (const auto* statement = dynamic_cast<const sql::SqlError*>(&e)) {
    // The program's statements are fixed texts with every value bound: one
    // that does not parse or lacks a value is a fault of the program.
    const sql::SqlErrorKind kind = statement->SqlKind();
    if (kind == sql::SqlErrorKind::Syntax || kind == sql::SqlErrorKind::Parameters ||
        kind == sql::SqlErrorKind::Unsupported)
      message = kInternal;
  } else if (dynamic_cast<const storage::ClosedDataSetError*>(&e)) {
    message = "当前没有列出记录,请点\"刷\"重新列出.";
  }
  return {message, std::string("jet ") + KindName(e.Kind()) + ": " + e.what()};
}

}  // namespace

ErrorText DescribeError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const jet::JetError& e) {
    return DescribeJetError(e);
  } catch (const settings::SettingsFileError& e) {
    return {"无法读取设置文件\"Vorenta.ini\".详情见 Vorenta.log.",
            std::string("settings: ") + e.what()};
  } catch (const std::bad_alloc& e) {
    return {"内存不足,操作没有完成.", std::string("out of memory: ") + e.what()};
  } catch (const std::system_error& e) {
    return {"系统调用失败,操作没有完成.详情见 Vorenta.log.",
            "system error " + std::to_string(e.code().value()) + ": " + e.what()};
  } catch (const std::logic_error& e) {
    return {kInternal, std::string("internal: ") + e.what()};
  } catch (const std::exception& e) {
    // Texts the program itself words, shown as they stand: the category
    // file's, and the clipboard's "Cannot open clipboard".
    return {e.what(), e.what()};
  } catch (...) {
    return {"未知错误.", "an exception of unknown type"};
  }
}

void LogError(const std::exception_ptr& error) {
  try {
    AppendErrorLog(toolkit::Seams().programFolder(), toolkit::Seams().localTime(),
                   DescribeError(error).details);
  } catch (...) {
    // The folder or the clock failed: the error box still shows.
  }
}

void ReportError(const std::exception_ptr& error) {
  LogError(error);
  toolkit::ShowErrorReport(DescribeError(error).message);
}

}  // namespace vorenta::ui
