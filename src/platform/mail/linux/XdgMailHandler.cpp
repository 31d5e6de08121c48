/*
 * Asks xdg-mime which desktop entry handles mailto links, looks that entry up in the application
 * folders, and starts it on request. defaultApplication runs the query as a child process and
 * turns the answer into a MailApplication whose location is the entry's file path. open takes that
 * location back and gives it to gio, or without gio reads the file again and splits its Exec value
 * with execArguments.
 */
#include "platform/mail/linux/XdgMailHandler.h"

#include <fstream>
#include <sstream>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/workspace/linux/DesktopEntries.h"

namespace tarvo {
namespace {

constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;

std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

XdgMailHandler::XdgMailHandler(std::vector<std::filesystem::path> applicationDirs, std::string locale,
                               std::string xdgMimeProgram)
    : dirs_(std::move(applicationDirs)), locale_(std::move(locale)), xdgMime_(std::move(xdgMimeProgram)) {}

XdgMailHandler::XdgMailHandler()
    : XdgMailHandler(DesktopEntries::standardApplicationDirs(), DesktopEntries::currentLocale()) {}

std::optional<MailApplication> XdgMailHandler::defaultApplication() {
  QProcess query;
  query.setProgram(QString::fromStdString(xdgMime_));
  query.setArguments(
      {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
  // A child that reads its input gets end-of-file at once instead of waiting for data.
  query.setStandardInputFile(QProcess::nullDevice());
  query.start();
  if (!query.waitForStarted(kQueryTimeoutMs)) return std::nullopt;
  if (!query.waitForFinished(kQueryTimeoutMs)) {
    query.kill();
    // Lets the killed child be collected before the QProcess is destroyed. The three waits add up
    // to 9 s at most.
    query.waitForFinished(kQueryTimeoutMs);
    return std::nullopt;
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return std::nullopt;
  // The first line names the entry ("thunderbird.desktop"); it may be a list separated by ';'.
  std::string answer = query.readAllStandardOutput().left(4096).toStdString();
  // Without a separator find_first_of gives npos, and substr then keeps the whole answer.
  answer = answer.substr(0, answer.find_first_of("\n;"));
  std::string id = trimmed(answer);
  // The suffix is 8 characters long: "thunderbird.desktop" becomes "thunderbird", the id the
  // lookup takes. A bare ".desktop" is left as it is.
  if (id.size() > 8 && id.ends_with(".desktop")) id.resize(id.size() - 8);
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;

  DesktopEntries entries(dirs_, locale_);
  std::optional<DesktopEntry> entry = entries.entry(id);
  if (!entry) return std::nullopt;
  return MailApplication{entry->path.string(), entry->name.empty() ? id : entry->name, entry->icon};
}

void XdgMailHandler::open(const MailApplication& application) {
  const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  if (!gio.isEmpty()) {
    QProcess::startDetached(gio, {QStringLiteral("launch"), QString::fromStdString(application.location)});
    return;
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(application.location, error);
  // An unreadable size or a file above 256 KiB ends the call with nothing started.
  if (error || size > kMaxEntryBytes) return;
  std::ifstream in(application.location, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  std::optional<DesktopEntry> entry = parseDesktopEntry(contents.str(), {}, locale_);
  if (!entry) return;
  std::vector<std::string> argv = execArguments(entry->exec);
  if (argv.empty()) return;
  QStringList arguments;
  for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
  QProcess::startDetached(QString::fromStdString(argv[0]), arguments);
}

std::vector<std::string> XdgMailHandler::execArguments(std::string_view exec) {
  std::vector<std::string> out;
  std::string current;
  bool inWord = false;
  bool quoted = false;
  bool dropWord = false;  // the word was a lone field code such as %U
  auto finish = [&] {
    if (inWord && !dropWord) out.push_back(current);
    current.clear();
    inWord = dropWord = false;
  };
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      finish();
    } else if (c == '"') {
      // The quote itself begins a word, so "" still yields an empty argument.
      inWord = true;
      quoted = true;
    } else if (c == '%' && i + 1 < exec.size()) {
      // Takes the character after the percent sign too, so a code's letter never reaches the word.
      // A percent sign at the very end has no letter, fails the test above and is kept as text.
      const char code = exec[++i];
      if (code == '%') {
        current += '%';
      } else if (!inWord && (i + 1 == exec.size() || exec[i + 1] == ' ' || exec[i + 1] == '\t')) {
        // In "mail %u" the code is the whole word and goes away. In "mail --file=%f" the word has
        // already begun, so "--file=" stays.
        dropWord = true;  // a code standing alone leaves no empty argument behind
      }
      inWord = true;
    } else {
      current += c;
      inWord = true;
    }
  }
  // An unclosed quote discards the words already split, and open then starts nothing.
  if (quoted) return {};
  finish();
  return out;
}

}  // namespace tarvo
