// tarvo-test-window: a window whose accessible tree is known in advance.
//
//   tarvo-test-window [--title T] [--text FILE] [--select N] [--elements N] [--focus WHAT]
//                     [--password TEXT] [--sidebar-width PX] [--app-name NAME] [--backdrop]
//
// Layout: a main window split in two. On the left a sidebar (a heading, N labels "Item 1" ...
// "Item N" in groups of 20 inside a scroll area, and a password field, default N 3); right of it a text area
// holding the text of FILE (or a fixed paragraph). --select N selects the first N characters of the text
// area. --focus picks what holds the keyboard focus: "text" (default), "sidebar" (the password field) or
// "none" (nothing in the window accepts focus). --app-name makes it another application to the desktop
// (its WM_CLASS class). --backdrop adds a second, larger window of the application behind the main
// one. Prints "ready" on stdout once the window is shown and active.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* kDefaultText =
    "The quick brown fox jumps over the lazy dog. This paragraph is the known content of the "
    "test window's text area, long enough for every reader threshold.\n"
    "A second line follows, so that the text holds a line break as well.";

struct Options {
  QString title = QStringLiteral("Tarvo Test Window");
  QString textFile;
  int select = 0;
  int elements = 3;
  QString focus = QStringLiteral("text");
  QString password = QStringLiteral("correct horse battery staple");
  int sidebarWidth = 260;
  QString appName;
  bool backdrop = false;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "tarvo-test-window: %s\nusage: tarvo-test-window [--title T] [--text FILE] "
               "[--select N] [--elements N] [--focus text|sidebar|none] [--password TEXT] "
               "[--sidebar-width PX] [--app-name NAME] [--backdrop]\n",
               why);
  std::exit(2);
}

int number(const char* s, int max) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < 0 || v > max) usage("bad number");
  return static_cast<int>(v);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) usage(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--title") {
      o.title = QString::fromUtf8(next());
    } else if (a == "--text") {
      o.textFile = QString::fromUtf8(next());
    } else if (a == "--select") {
      o.select = number(next(), 100000000);
    } else if (a == "--elements") {
      o.elements = number(next(), 1000000);
    } else if (a == "--focus") {
      o.focus = QString::fromUtf8(next());
      if (o.focus != "text" && o.focus != "sidebar" && o.focus != "none") usage("bad --focus");
    } else if (a == "--password") {
      o.password = QString::fromUtf8(next());
    } else if (a == "--sidebar-width") {
      o.sidebarWidth = number(next(), 10000);
    } else if (a == "--app-name") {
      o.appName = QString::fromUtf8(next());
    } else if (a == "--backdrop") {
      o.backdrop = true;
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  // The AT-SPI bridge must be on whatever the session says.
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  // Parsed before Qt sees the arguments: Qt takes some of them (-title) for itself.
  const Options o = parse(argc, argv);
  QApplication app(argc, argv);
  // Before the first window: X11 takes its WM_CLASS class from it.
  if (!o.appName.isEmpty()) QApplication::setApplicationName(o.appName);

  QString text = QString::fromUtf8(kDefaultText);
  if (!o.textFile.isEmpty()) {
    QFile f(o.textFile);
    if (!f.open(QIODevice::ReadOnly)) usage("cannot read --text file");
    text = QString::fromUtf8(f.readAll());
  }

  // A main window, so that toolkits and readers see a frame.
  QMainWindow window;
  window.setWindowTitle(o.title);
  window.resize(1000, 700);
  auto* splitter = new QSplitter(Qt::Horizontal);
  window.setCentralWidget(splitter);

  auto* sidebar = new QWidget;
  sidebar->setAccessibleName(QStringLiteral("Sidebar"));
  auto* sideLayout = new QVBoxLayout(sidebar);
  auto* heading = new QLabel(QStringLiteral("Sidebar heading"));
  sideLayout->addWidget(heading);
  auto* scroll = new QScrollArea;
  auto* list = new QWidget;
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setSpacing(0);
  // Groups of at most 20 labels: toolkits answer a list of thousands of children slowly, and
  // real windows nest their content anyway.
  QVBoxLayout* groupLayout = nullptr;
  for (int i = 1; i <= o.elements; ++i) {
    if ((i - 1) % 20 == 0) {
      auto* group = new QWidget;
      groupLayout = new QVBoxLayout(group);
      groupLayout->setContentsMargins(0, 0, 0, 0);
      groupLayout->setSpacing(0);
      listLayout->addWidget(group);
    }
    groupLayout->addWidget(new QLabel(QStringLiteral("Item %1").arg(i)));
  }
  listLayout->addStretch();
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  sideLayout->addWidget(scroll, 1);
  auto* password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  password->setAccessibleName(QStringLiteral("Password"));
  password->setText(o.password);
  sideLayout->addWidget(password);
  splitter->addWidget(sidebar);

  auto* editor = new QPlainTextEdit;
  editor->setAccessibleName(QStringLiteral("Document"));
  editor->setPlainText(text);
  splitter->addWidget(editor);
  splitter->setSizes({o.sidebarWidth, 1000 - o.sidebarWidth});

  if (o.select > 0) {
    QTextCursor c = editor->textCursor();
    c.setPosition(0);
    c.setPosition(std::min(o.select, static_cast<int>(text.size())), QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
  }
  if (o.focus == "none") {
    for (auto* w : window.findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  }

  QWidget backdrop;
  if (o.backdrop) {
    backdrop.resize(1400, 900);
    backdrop.show();
  }
  window.show();
  window.activateWindow();
  window.raise();
  if (o.focus == "text") editor->setFocus();
  if (o.focus == "sidebar") password->setFocus();

  // "ready" once the window is shown and active (polled: window managers differ in timing).
  auto* poll = new QTimer(&app);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [&]() {
    if (!window.isVisible() || !window.isActiveWindow()) return;
    poll->stop();
    std::printf("ready\n");
    std::fflush(stdout);
  });
  poll->start();
  return app.exec();
}
