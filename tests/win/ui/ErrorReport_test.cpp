// The program's general error report: each kind of error in its Chinese
// wording, the details in Vorenta.log, and the log's size limit.
#include "ui/ErrorReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "settings/Settings.h"
#include "storage/Unit_DB.h"
#include "storage/sql/SqlError.h"
#include "tests/win/support/WinTestSupport.h"
#include "ui/ErrorLog.h"

namespace vorenta::ui {
namespace {

// Every window test of this program sees the program's own report, as the
// program does (its entry installs it before any window exists).
class ProgramReportInstaller : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    toolkit::Application::Instance().onException = ReportError;
  }
};
const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramReportInstaller);
  return true;
}();

template <class E>
std::exception_ptr Error(E e) {
  return std::make_exception_ptr(std::move(e));
}

SYSTEMTIME At(WORD hour, WORD minute, WORD second) {
  SYSTEMTIME t{};
  t.wYear = 2027;
  t.wMonth = 1;
  t.wDay = 2;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

TEST(ProgramErrorReport, EachKindIsWordedInChineseAndTheDetailsKeepTheEngineText) {
  using jet::ErrorKind;
  using jet::JetError;
  const std::string damaged = "C:\\prog\\_.udb is damaged: page 57: a row spans bytes 5..4096";
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string message;
    std::string details;
  };
  const Case cases[] = {
      {"damaged book", Error(JetError(ErrorKind::CorruptFile, damaged)),
       "数据库\"_.udb\"已损坏或不是有效的数据库文件,请用备份恢复.详情见 Vorenta.log.",
       "jet CorruptFile: " + damaged},
      {"wrong database password",
       Error(JetError(ErrorKind::WrongPassword, "Not a valid password.")),
       "数据库\"_.udb\"的密码与本程序的设置不符,无法打开.如果改过 Vorenta.ini 中的 "
       "DatabasePassword,请改回原值.",
       "jet WrongPassword: Not a valid password."},
      {"text too long",
       Error(JetError(ErrorKind::TextTooLong, "The field '地址' is too small ...", "地址")),
       "\"地址\"的内容太长,请删减后再试.", "jet TextTooLong: The field '地址' is too small ..."},
      {"in use", Error(JetError(ErrorKind::InUse, "Could not use 'x'; file already in use.")),
       "数据库\"_.udb\"正被其他程序使用,请稍后再试.",
       "jet InUse: Could not use 'x'; file already in use."},
      {"disk full", Error(JetError(ErrorKind::DiskFull, "The engine cannot write the file 'x'.")),
       "磁盘空间不足,无法写入数据库\"_.udb\".请腾出空间后再试.",
       "jet DiskFull: The engine cannot write the file 'x'."},
      {"no access", Error(JetError(ErrorKind::AccessDenied, "The engine cannot open ...")),
       "没有读写数据库\"_.udb\"的权限,请检查文件是否只读.",
       "jet AccessDenied: The engine cannot open ..."},
      {"foreign journal", Error(JetError(ErrorKind::ForeignJournal, "The journal ...")),
       "数据库\"_.udb\"旁的日志文件\"_.udb-journal\"与它不符,没有使用.两个文件都保持原样,详情见 "
       "Vorenta.log.",
       "jet ForeignJournal: The journal ..."},
      {"missing table", Error(JetError(ErrorKind::NotFound, "no table Pass")),
       "数据库\"_.udb\"中缺少所需的表或字段.详情见 Vorenta.log.", "jet NotFound: no table Pass"},
      {"other I/O", Error(JetError(ErrorKind::Io, "The engine cannot read the file 'x'.")),
       "读写数据库\"_.udb\"时出错.详情见 Vorenta.log.",
       "jet Io: The engine cannot read the file 'x'."},
      {"a statement that does not parse",
       Error(sql::SqlError(sql::SqlErrorKind::Syntax, "Syntax error in FROM clause.")),
       "程序内部错误,操作没有完成.详情见 Vorenta.log.",
       "jet Unsupported: Syntax error in FROM clause."},
      {"a closed listing",
       Error(storage::ClosedDataSetError("ADOQuery1: Cannot perform this operation on a closed "
                                         "dataset")),
       "当前没有列出记录,请点\"刷\"重新列出.",
       "jet Unsupported: ADOQuery1: Cannot perform this operation on a closed dataset"},
      {"settings", Error(settings::SettingsFileError("The settings file 'x' cannot be read.", "x")),
       "无法读取设置文件\"Vorenta.ini\".详情见 Vorenta.log.",
       "settings: The settings file 'x' cannot be read."},
      {"a system call", Error(std::system_error(5, std::system_category(), "CreateWindowEx")),
       "系统调用失败,操作没有完成.详情见 Vorenta.log.", ""},
      {"a fault of the program", Error(std::logic_error("The login window does not exist.")),
       "程序内部错误,操作没有完成.详情见 Vorenta.log.",
       "internal: The login window does not exist."},
      {"a text the Part gives in English", Error(std::runtime_error("Cannot open clipboard")),
       "Cannot open clipboard", "Cannot open clipboard"},
      {"not a std::exception", Error(42), "未知错误.", "an exception of unknown type"},
      {"needs recovery", Error(JetError(ErrorKind::NeedsRecovery, "'x' needs recovery ...")),
       "数据库\"_.udb\"的上一次修改没有完成,而能撤销它的日志文件\"_.udb-journal\"已损坏或缺失,"
       "数据库可能只改了一半.两个文件都保持原样,请用备份恢复.详情见 Vorenta.log.",
       "jet NeedsRecovery: 'x' needs recovery ..."},
  };
  for (const Case& c : cases) {
    const ErrorText text = DescribeError(c.error);
    EXPECT_EQ(text.message, c.message) << c.name;
    if (!c.details.empty()) {
      EXPECT_EQ(text.details, c.details) << c.name;
    }
  }
  EXPECT_EQ(DescribeError(cases[12].error).details.rfind("system error 5: CreateWindowEx", 0), 0u);
}

TEST(ProgramErrorReport, TheReportLogsTheDetailsAndShowsTheWordingTitledWithTheApplication) {
  testing::ProgramFolder folder;
  testing::BoxRecorder boxes;
  toolkit::Seams().localTime = [] { return At(9, 5, 3); };
  toolkit::Application::Instance().HandleException(
      Error(jet::JetError(jet::ErrorKind::CorruptFile, "C:\\p\\_.udb is damaged: page 3: x")));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "数据库\"_.udb\"已损坏或不是有效的数据库文件,请用备份恢复.详情见 Vorenta.log.");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Vorenta");
  EXPECT_EQ(boxes.Boxes()[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(folder.Read("Vorenta.log"),
            "\xEF\xBB\xBF"
            "2027-01-02 09:05:03 jet CorruptFile: C:\\p\\_.udb is damaged: page 3: x\r\n");
}

TEST(ErrorLog, LinesAreAppendedOnePerErrorWithTheirLineBreaksFlattened) {
  testing::ProgramFolder folder;
  const std::string dir = toolkit::Seams().programFolder();
  ASSERT_TRUE(AppendErrorLog(dir, At(1, 2, 3), "first\r\nsecond line"));
  ASSERT_TRUE(AppendErrorLog(dir, At(23, 59, 59), "数据库"));
  EXPECT_EQ(folder.Read("Vorenta.log"),
            "\xEF\xBB\xBF"
            "2027-01-02 01:02:03 first  second line\r\n"
            "2027-01-02 23:59:59 数据库\r\n");
}

TEST(ErrorLog, AHugeTextIsCutOnACharacterAndTheLogStaysUnderItsLimit) {
  testing::ProgramFolder folder;
  const std::string dir = toolkit::Seams().programFolder();
  // 3-byte characters: the cut must not split one.
  std::string huge;
  while (huge.size() < kErrorLogLineLimit + 10) huge += "汉";
  const std::string line = ErrorLogLine(At(0, 0, 0), huge);
  EXPECT_LE(line.size(), 20 + kErrorLogLineLimit + 2);
  EXPECT_EQ((line.size() - 20 - 2) % 3, 0u);
  EXPECT_EQ(line.substr(line.size() - 5), "汉\r\n");

  for (int i = 0; i < 2000; ++i) {
    const std::string details = "error " + std::to_string(i) + " " + std::string(400, 'x');
    ASSERT_TRUE(AppendErrorLog(dir, At(0, 0, 0), details)) << i;
    ASSERT_LE(std::filesystem::file_size(folder.Path() / "Vorenta.log"), kErrorLogLimit) << i;
  }
  const std::string log = folder.Read("Vorenta.log");
  EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);
  // The newest line is kept whole; the oldest are gone; every line is whole.
  EXPECT_NE(log.find("error 1999 " + std::string(400, 'x') + "\r\n"), std::string::npos);
  EXPECT_EQ(log.find("error 0 "), std::string::npos);
  for (size_t start = 3; start < log.size();) {
    const size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(log.substr(start, 26), "2027-01-02 00:00:00 error ") << start;
    start = end + 2;
  }
  EXPECT_FALSE(folder.Exists("Vorenta.log.new"));
}

TEST(ErrorLog, ALogThatCannotBeWrittenIsReportedAsFalseAndLeavesNothing) {
  testing::ProgramFolder folder;
  std::filesystem::create_directory(folder.Path() / "Vorenta.log");
  EXPECT_FALSE(AppendErrorLog(toolkit::Seams().programFolder(), At(0, 0, 0), "x"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Vorenta.log"));
  EXPECT_FALSE(folder.Exists("Vorenta.log.new"));
}

}  // namespace
}  // namespace vorenta::ui
