/*
 * Tries a list of opener programs in order until one starts, then reports a single true or false
 * for it. open copies all it needs into a shared Attempt, which the process's signal handlers keep
 * alive, so the launcher itself may be gone before the answer comes. Only a failed start moves on
 * to the next command; an exit status or the elapsed wait settles the attempt.
 */
#include "platform/webauth/linux/XdgBrowserLauncher.h"

#include <QProcess>
#include <QTimer>

#include <memory>
#include <utility>

namespace tarvo {
namespace {

struct Attempt {
  std::vector<std::vector<std::string>> commands;
  std::string url;
  int waitMs = 0;
  std::function<void(bool)> launched;  // emptied once reported

  // The first report wins: an opener that exits after the wait has already counted as launched
  // finds `launched` empty. It is emptied before the call, so a nested report does nothing either.
  void report(bool ok) {
    if (!launched) return;
    auto call = std::move(launched);
    launched = nullptr;
    call(ok);
  }
};

void startCommand(const std::shared_ptr<Attempt>& attempt, std::size_t index) {
  // With no commands at all this reports false before open has returned.
  if (index >= attempt->commands.size()) {
    attempt->report(false);
    return;
  }
  const auto& command = attempt->commands[index];
  if (command.empty()) {
    startCommand(attempt, index + 1);
    return;
  }
  QStringList arguments;
  for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
  arguments << QString::fromStdString(attempt->url);

  // No parent: the process object owns itself and goes once the opener has ended, so an opener
  // that outlives the bound is never killed by its owner going away.
  auto* process = new QProcess;
  process->setProgram(QString::fromStdString(command.front()));
  process->setArguments(arguments);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, attempt, index](QProcess::ProcessError e) {
                     // A program that did not start sends no finished signal, so this handler
                     // cleans up and goes on. After a crash, finished does follow and reports
                     // false there.
                     if (e != QProcess::FailedToStart) return;
                     process->deleteLater();
                     startCommand(attempt, index + 1);
                   });
  QObject::connect(process, &QProcess::finished, process,
                   [process, attempt](int code, QProcess::ExitStatus status) {
                     attempt->report(status == QProcess::NormalExit && code == 0);
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::started, process, [process, attempt] {
    // The process is the timer's context, so the timer is dropped if the process object is deleted
    // first.
    QTimer::singleShot(attempt->waitMs, process, [attempt] { attempt->report(true); });
  });
  process->start();
}

}  // namespace

XdgBrowserLauncher::XdgBrowserLauncher(std::vector<std::vector<std::string>> commands, int waitMs)
    : commands_(std::move(commands)), waitMs_(waitMs) {}

std::vector<std::vector<std::string>> XdgBrowserLauncher::defaultCommands() {
  return {{"xdg-open"}, {"gio", "open"}};
}

void XdgBrowserLauncher::open(const std::string& url, std::function<void(bool launched)> launched) {
  auto attempt = std::make_shared<Attempt>();
  attempt->commands = commands_;
  attempt->url = url;
  attempt->waitMs = waitMs_;
  attempt->launched = std::move(launched);
  startCommand(attempt, 0);
}

}  // namespace tarvo
