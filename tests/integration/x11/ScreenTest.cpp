// The X11 screen against a real window manager: the window list in stacking order and a window's
// pixels, with and without a compositing manager.
#include "platform/screen/linux/X11Screen.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "../ax/ChildProcess.h"
#include "X11TestSupport.h"
#include "capture/ScreenshotCapture.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/workspace/linux/X11Connection.h"
#include "platform/workspace/linux/X11Workspace.h"

namespace tarvo {

// Supplies the consent value that readFrontWindow takes as an argument, with nobody being asked.
// It stands in tarvo itself, not in the unnamed namespace below, so the name has external linkage.
struct ImageReadingConsentForTests {
  static ImageReadingConsent make() { return {}; }
};

namespace {

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::GuiApplicationEnvironment);

// Lists the windows afresh on each call, so it can be polled. A failed listing and an absent
// window both give nullopt, and the returned copy does not follow later moves of the window.
std::optional<screen::WindowInfo> find(screen::X11Screen& screen, std::uint64_t id) {
  auto windows = screen.onScreenWindows();
  if (!windows) return std::nullopt;
  for (const auto& w : *windows) {
    if (w.id == id) return w;
  }
  return std::nullopt;
}

// The list is front first, so a process with several windows gives its frontmost one. The stacking
// test uses this because it knows its child processes by pid, not by window id.
std::optional<screen::WindowInfo> findByPid(screen::X11Screen& screen, int pid) {
  auto windows = screen.onScreenWindows();
  if (!windows) return std::nullopt;
  for (const auto& w : *windows) {
    if (w.ownerPid == pid) return w;
  }
  return std::nullopt;
}

// Index of each window in the front-first list.
std::vector<std::ptrdiff_t> positions(screen::X11Screen& screen, const std::vector<std::uint64_t>& ids) {
  std::vector<std::ptrdiff_t> out;
  // One listing serves all the ids, so their indices can be compared. With b in front of a, asking
  // for {a, b} gives {1, 0}; a window that is not listed gives -1, and a failed listing gives -1
  // for each id.
  auto windows = screen.onScreenWindows().value_or(std::vector<screen::WindowInfo>{});
  for (auto id : ids) {
    auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.id == id; });
    out.push_back(it == windows.end() ? -1 : it - windows.begin());
  }
  return out;
}

TEST(X11ScreenTest, WindowsAreListedFrontFirstWithOwnerTitleAndFrame) {
  screen::X11Screen screen;
  ASSERT_TRUE(screen.connected());
  testing::TestWindowProcess back({"--title", "Stacked Back"});
  testing::TestWindowProcess front({"--title", "Stacked Front — ü"});
  ASSERT_TRUE(back.ready());
  ASSERT_TRUE(front.ready());
  std::optional<screen::WindowInfo> a, b;
  // The windows belong to other processes and appear in their own time, so both are polled for
  // before their details are compared.
  ASSERT_TRUE(testing::waitUntil([&] {
    a = findByPid(screen, back.pid());
    b = findByPid(screen, front.pid());
    return a && b;
  }));
  EXPECT_EQ(a->title, "Stacked Back");
  EXPECT_EQ(b->title, "Stacked Front — ü");
  EXPECT_EQ(a->layer, 0);
  EXPECT_GT(a->frame.width, 0);
  EXPECT_GT(a->frame.height, 0);

  // Each window is brought to the front in turn. An order that merely followed creation or window
  // ids could satisfy one of the two waits, but not both.
  ASSERT_TRUE(testing::activate(a->id));
  ASSERT_TRUE(testing::waitUntil([&] {
    auto p = positions(screen, {a->id, b->id});
    // The checks against -1 matter: a missing window would otherwise count as being in front of
    // every listed one.
    return p[0] >= 0 && p[1] >= 0 && p[0] < p[1];
  }));
  ASSERT_TRUE(testing::activate(b->id));
  ASSERT_TRUE(testing::waitUntil([&] {
    auto p = positions(screen, {a->id, b->id});
    return p[0] >= 0 && p[1] >= 0 && p[1] < p[0];
  }));
}

struct CaptureCase {
  // Becomes the test name's suffix, so it may hold only letters, digits and underscores.
  const char* name;
  bool compositor;
};

class X11CaptureTest : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(X11CaptureTest, ASolidWindowIsPicturedAtTheSizeAskedInItsColour) {
  // Declared outside the branch so that the compositor's process object lasts until the test ends,
  // after the window and the screen are gone.
  std::unique_ptr<testing::ChildProcess> compositor;
  auto screen = std::make_shared<screen::X11Screen>();
  if (GetParam().compositor) {
    compositor = std::make_unique<testing::ChildProcess>("xcompmgr", std::vector<std::string>{});
    ASSERT_TRUE(testing::waitUntil([&] { return screen->compositorRunning(); })) << "xcompmgr did not start";
  } else {
    // A compositor already running would turn the plain case into a second composited one.
    ASSERT_FALSE(screen->compositorRunning());
  }

  testing::SolidWindow solid(0x20c040, 420, 260, "Solid Colour");
  std::optional<screen::WindowInfo> info;
  ASSERT_TRUE(testing::waitUntil([&] { return (info = find(*screen, solid.id())).has_value(); }));
  ASSERT_TRUE(testing::activate(solid.id()));
  EXPECT_EQ(info->ownerPid, getpid());

  QtMainExecutor executor;
  ScreenServices services{screen, nullptr, std::make_shared<X11Workspace>(executor)};
  ScreenshotCapture::WindowShot shot;
  // The first frames may still be on their way to the screen; a later one must be right.
  auto centre = [&]() -> std::array<int, 3> {
    const auto& img = *shot.picture;
    // The pixels lie row after row, four bytes each, with no padding. A 420 x 260 picture has its
    // centre at (130 * 420 + 210) * 4 = 219240. The caller must have checked that shot.picture is
    // set.
    const std::size_t at = (static_cast<std::size_t>(img.height / 2) * img.width + img.width / 2) * 4;
    return {img.rgba[at], img.rgba[at + 1], img.rgba[at + 2]};
  };
  const bool coloured = testing::waitUntil([&] {
    // The capture is asked for by process, not by window id; the id check further down shows that
    // it chose this window.
    shot =
        ScreenshotCapture::captureWindow(services, getpid(), false, ScreenshotCapture::kCaptureLongestSide);
    if (!shot.picture) return false;
    auto c = centre();
    // Each channel may be off by 2: green 0xc0 is 192, so 190 to 194 pass.
    return std::abs(c[0] - 0x20) <= 2 && std::abs(c[1] - 0xc0) <= 2 && std::abs(c[2] - 0x40) <= 2;
  });
  ASSERT_TRUE(shot.picture);
  ASSERT_TRUE(shot.window);
  EXPECT_EQ(shot.window->id, solid.id());
  // Read again from the last picture, so a failure prints the colour that was actually found. The
  // assertion on shot.picture has to come first because centre() dereferences it.
  auto c = centre();
  EXPECT_TRUE(coloured) << c[0] << "," << c[1] << "," << c[2];

  // The expected size comes from the captured frame, not from 420 x 260, since a window manager's
  // decorations can make the frame larger than the window.
  const auto size = ScreenshotCapture::sizing(shot.window->frame.width, shot.window->frame.height, 1,
                                              ScreenshotCapture::kCaptureLongestSide);
  EXPECT_EQ(shot.picture->width, size.width);
  EXPECT_EQ(shot.picture->height, size.height);
  EXPECT_EQ(shot.picture->rgba.size(), static_cast<std::size_t>(size.width) * size.height * 4);

  // Any exact size is honoured, and the picture encodes.
  auto small = screen->windowImage(*shot.window, 97, 31);
  ASSERT_TRUE(small);
  // 97 x 31 is far from the window's own proportions, so a picture that kept them would fail here.
  EXPECT_EQ(small->width, 97);
  EXPECT_EQ(small->height, 31);
  auto jpeg = screen->encodeJPEG(*shot.picture, 0.8);
  ASSERT_TRUE(jpeg);
  EXPECT_GT(jpeg->size(), 100u);
}

// Every pixel of the window's own area in `picture` (at the screen's scale, the window's top left
// corner at `left`, `top`) is the pattern's; the first that is not, when one is not. Only the part
// of the window inside the picture is checked: it must be `width` x `height` unless `cut`.
std::optional<std::string> patternMismatch(const screen::Image& picture, int left, int top, int width,
                                           int height, bool cut = false) {
  // With a picture 250 wide and a window 240 wide, left = 5 ends at 245 and passes, while left =
  // 20 ends at 260 and is refused.
  if (!cut && (left < 0 || top < 0 || left + width > picture.width || top + height > picture.height))
    return "the window's area lies outside the picture";
  // x and y count from the window's corner, and the bounds keep only what falls inside the
  // picture. With left = -300, width 802 and a picture 502 wide, x runs from 300 to 801 and reads
  // columns 0 to 501. If nothing overlaps, no pixel is compared and the result is nullopt, so a
  // caller passing `cut` has to check the picture's size as well.
  for (int y = std::max(0, -top); y < std::min(height, picture.height - top); ++y) {
    for (int x = std::max(0, -left); x < std::min(width, picture.width - left); ++x) {
      // A negative left wraps around in this unsigned sum, and adding x, which is at least -left,
      // brings it back: -300 and 300 cancel out.
      const std::size_t at = (static_cast<std::size_t>(top + y) * picture.width + left + x) * 4;
      const std::uint32_t rgb = std::uint32_t(picture.rgba[at]) << 16 |
                                std::uint32_t(picture.rgba[at + 1]) << 8 | picture.rgba[at + 2];
      // Opacity is compared too, but the message gives only the colour, in decimal. A pixel wrong
      // in alpha alone is therefore reported with the right colour.
      if (rgb != testing::PatternWindow::colourAt(x, y) || picture.rgba[at + 3] != 255)
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(rgb);
    }
  }
  return std::nullopt;
}

TEST_P(X11CaptureTest, SharedMemoryAndThePlainRequestGiveEveryPixelOfTheWindow) {
  std::unique_ptr<testing::ChildProcess> compositor;
  screen::X11Screen shared;
  // Both screens use the same display, so a window id found through one is valid for the other.
  screen::X11Screen plain(screen::X11PixelTransfer::Mode::plain);
  ASSERT_TRUE(shared.connected());
  EXPECT_TRUE(shared.sharedMemory());
  EXPECT_FALSE(plain.sharedMemory());
  if (GetParam().compositor) {
    compositor = std::make_unique<testing::ChildProcess>("xcompmgr", std::vector<std::string>{});
    ASSERT_TRUE(testing::waitUntil([&] { return shared.compositorRunning(); })) << "xcompmgr did not start";
  }

  constexpr int kWidth = 240;
  constexpr int kHeight = 160;
  testing::PatternWindow window(100, 100, kWidth, kHeight);
  std::optional<screen::WindowInfo> info;
  ASSERT_TRUE(testing::waitUntil([&] { return (info = find(shared, window.id())).has_value(); }));
  ASSERT_TRUE(testing::activate(window.id()));
  for (screen::X11Screen* screen : {&shared, &plain}) {
    SCOPED_TRACE(screen == &shared ? "shared memory" : "plain request");
    // Starts as a mismatch, so a loop that never gets a picture fails the check after it.
    std::optional<std::string> mismatch = "no picture";
    int exact = 0;
    // The window may still be on its way to the screen; a later picture must be exact.
    testing::waitUntil([&] {
      // Frame and origin are read again on each try, because the window manager may still be
      // placing the window and stale values would shift the pattern.
      info = find(*screen, window.id());
      const auto origin = window.origin();
      if (!info || !origin) return false;
      const int width = static_cast<int>(info->frame.width);
      const int height = static_cast<int>(info->frame.height);
      auto picture = screen->windowImage(*info, width, height);
      if (!picture) return false;
      EXPECT_EQ(picture->width, width);
      // The picture covers the whole frame, so the pattern starts at the window's origin less the
      // frame's corner: an origin of 105 in a frame at 100 gives left = 5.
      mismatch = patternMismatch(*picture, origin->first - static_cast<int>(info->frame.x),
                                 origin->second - static_cast<int>(info->frame.y), kWidth, kHeight);
      // The comparison has to be finished by now, as the picture's memory is given away here.
      screen->reuse(std::move(*picture));  // the next picture is made in its memory
      // Two exact pictures in a row: the second made in the memory of the first.
      exact = mismatch ? 0 : exact + 1;
      return exact == 2;
    });
    EXPECT_EQ(mismatch, std::nullopt);
  }
  // Still shared after the reads: a read the server turned down would have switched it off.
  EXPECT_TRUE(shared.sharedMemory());
  EXPECT_FALSE(plain.sharedMemory());
}

INSTANTIATE_TEST_SUITE_P(Compositing, X11CaptureTest,
                         ::testing::Values(CaptureCase{"Plain", false}, CaptureCase{"Composited", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(X11ScreenTest, ACoveredWindowIsPicturedThroughTheCompositor) {
  auto screen = std::make_shared<screen::X11Screen>();
  testing::ChildProcess compositor("xcompmgr", {});
  ASSERT_TRUE(testing::waitUntil([&] { return screen->compositorRunning(); })) << "xcompmgr did not start";
  testing::SolidWindow below(0x3050e0, 300, 200, "Below");
  std::optional<screen::WindowInfo> info;
  // Found while nothing covers it yet; this same info is used for the picture below.
  ASSERT_TRUE(testing::waitUntil([&] { return (info = find(*screen, below.id())).has_value(); }));
  testing::SolidWindow above(0xe03020, 600, 500, "Above");
  ASSERT_TRUE(testing::waitUntil([&] { return find(*screen, above.id()).has_value(); }));
  // Raised explicitly, since being listed does not yet mean being on top. At 600 x 500 it is
  // larger than the 300 x 200 window it is to cover.
  ASSERT_TRUE(testing::activate(above.id()));

  // The root shows the window on top; the compositor still holds the covered window's own pixels.
  std::optional<screen::Image> picture;
  const bool ownColour = testing::waitUntil([&] {
    picture = screen->windowImage(*info, 30, 20);
    if (!picture) return false;
    // Row 10, column 15 of a picture 30 wide: the centre, at byte 1260.
    const std::size_t at = (10 * 30 + 15) * 4;
    return picture->rgba[at] == 0x30 && picture->rgba[at + 1] == 0x50 && picture->rgba[at + 2] == 0xe0;
  });
  ASSERT_TRUE(picture);
  EXPECT_TRUE(ownColour);
}

TEST(X11ScreenTest, WithoutTheSharedMemoryExtensionThePictureComesThroughTheSocket) {
  // With -displayfd 1 the server picks a free display number and writes it to its standard output
  // once it accepts connections; -extension MIT-SHM switches shared memory off. The server is
  // declared first so that it outlives the screen and the window connected to it.
  testing::ChildProcess server(
      "Xvfb", {"-displayfd", "1", "-extension", "MIT-SHM", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  ASSERT_TRUE(server.waitForText("\n", 30)) << "Xvfb did not start";
  // The newline waited for above shows that the number is complete: an output of "7" and a newline
  // gives ":7".
  const std::string display = ":" + server.output().substr(0, server.output().find('\n'));
  // Shared memory is requested here, so its absence below comes from the server and not from the
  // mode.
  screen::X11Screen screen(screen::X11PixelTransfer::Mode::sharedMemoryWhereOffered, display.c_str());
  ASSERT_TRUE(screen.connected());
  EXPECT_FALSE(screen.sharedMemory());

  // No window manager there: the window stands where it was put, undecorated.
  testing::PatternWindow window(30, 40, 200, 120, display.c_str());
  // Filled in by hand, not looked up: the frame is exactly the window's own rectangle, which is
  // why the pattern is expected at 0,0.
  screen::WindowInfo info;
  info.id = window.id();
  info.frame = {30, 40, 200, 120};
  std::optional<std::string> mismatch = "no picture";
  testing::waitUntil([&] {
    const auto picture = screen.windowImage(info, 200, 120);
    mismatch = picture ? patternMismatch(*picture, 0, 0, 200, 120) : "no picture";
    return !mismatch;
  });
  EXPECT_EQ(mismatch, std::nullopt);
}

TEST(X11ScreenTest, AWindowWithoutAProcessIdGivesItsProcessAndItsPicture) {
  auto screen = std::make_shared<screen::X11Screen>();
  QtMainExecutor executor;
  auto workspace = std::make_shared<X11Workspace>(executor);
  testing::SolidWindow window(0xc04020, 320, 200, "No Process Id");
  // Without the property, the owner's pid has to be found some other way, both for the window list
  // and for the frontmost application.
  window.removeProcessId();
  std::optional<screen::WindowInfo> info;
  ASSERT_TRUE(testing::waitUntil([&] { return (info = find(*screen, window.id())).has_value(); }));
  ASSERT_TRUE(testing::activate(window.id()));
  EXPECT_EQ(info->ownerPid, getpid()) << "the X server's record of the client that made it";

  std::optional<RunningApplication> front;
  // Activation takes effect later, and a pid of 0 counts as not known yet, so both conditions are
  // polled.
  ASSERT_TRUE(
      testing::waitUntil([&] { return (front = workspace->frontmostApplication()) && front->pid != 0; }));
  EXPECT_EQ(front->pid, getpid());
  std::optional<Capture> capture;
  // Nothing here names the window: the one activated above is read because it is in front.
  ASSERT_TRUE(testing::waitUntil([&] {
    return (capture = ScreenshotCapture::readFrontWindow({screen, nullptr, workspace},
                                                         ImageReadingConsentForTests::make()))
        .has_value();
  }));
  EXPECT_EQ(capture->windowTitle, "No Process Id");
  ASSERT_TRUE(capture->imageJPEG);
  EXPECT_GT(capture->imageJPEG->size(), 100u);
}

TEST(X11ScreenTest, WithoutACompositorAWindowPartlyOffTheScreenIsCutNotStretched) {
  screen::X11Screen screen;
  // Only without a compositor is the picture limited to what the screen shows, so this has to hold
  // for the sizes checked at the end.
  ASSERT_FALSE(screen.compositorRunning());
  constexpr int kWidth = 802;
  constexpr int kHeight = 120;
  testing::PatternWindow window(100, 100, kWidth, kHeight);
  std::optional<screen::WindowInfo> info;
  ASSERT_TRUE(testing::waitUntil([&] { return (info = find(screen, window.id())).has_value(); }));
  ASSERT_TRUE(testing::activate(window.id()));
  // About 300 of its pixels past the screen's left edge (the window manager adds its border).
  ASSERT_EQ(
      testing::runCommand("xdotool", {"windowmove", "--sync", QString::number(window.id()), "-300", "100"})
          .exitCode,
      0);
  std::optional<std::string> mismatch = "no picture";
  std::optional<screen::Image> picture;
  testing::waitUntil([&] {
    info = find(screen, window.id());
    const auto origin = window.origin();
    // The move asks for -300, and the window manager may place the contents a little to the side
    // of that. Anything right of -250 counts as not moved yet, and the position is kept as the
    // failure text.
    if (!info || !origin || origin->first > -250) {
      mismatch = origin ? "the window is at " + std::to_string(origin->first) : "no window";
      return false;
    }
    // Asked at the whole frame's size, as the reader asks.
    picture =
        screen.windowImage(*info, static_cast<int>(info->frame.width), static_cast<int>(info->frame.height));
    if (!picture) return false;
    // Horizontally the picture starts at the screen's left edge, so the origin itself, about -300,
    // is the offset. Vertically it still starts at the frame's top, so the frame's y is
    // subtracted.
    mismatch = patternMismatch(*picture, origin->first, origin->second - static_cast<int>(info->frame.y),
                               kWidth, kHeight, true);
    return !mismatch;
  });
  EXPECT_EQ(mismatch, std::nullopt);
  ASSERT_TRUE(picture);
  // frame.x is negative here: a frame 802 wide at -300 leaves 502 columns. A stretched picture
  // would have the full width that was asked for.
  EXPECT_EQ(picture->width, static_cast<int>(info->frame.x + info->frame.width)) << "the visible part only";
  EXPECT_EQ(picture->height, static_cast<int>(info->frame.height));
}

// The descriptors this process may open, held at what it has open for one scope.
class NoNewDescriptors {
 public:
  NoNewDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    // dup returns the lowest free number. If 0 to 11 are open it gives 12, and a limit of 12 then
    // allows numbers up to 11 only, all of them in use. Descriptor 0 must be open for this to
    // work.
    const int lowestFree = dup(0);
    close(lowestFree);
    rlimit lowered = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges, and descriptors that are already open keep working.
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~NoNewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(X11ScreenTest, ALocalShortageCostsOnePictureItsSharedMemoryAndNoMore) {
  screen::X11Screen screen;
  // The shortage would show nothing if shared memory were not in use beforehand.
  ASSERT_TRUE(screen.sharedMemory());
  testing::SolidWindow window(0x2060a0, 200, 150, "Shortage");
  std::optional<screen::WindowInfo> info;
  ASSERT_TRUE(testing::waitUntil([&] { return (info = find(screen, window.id())).has_value(); }));
  ASSERT_TRUE(testing::activate(window.id()));
  {
    // No descriptor for a segment: this picture comes through the socket.
    NoNewDescriptors shortage;
    // The connection to the X server is already open, so reading through it needs no new
    // descriptor.
    EXPECT_TRUE(screen.windowImage(*info, 100, 75));
  }
  EXPECT_TRUE(screen.sharedMemory()) << "the X server refused nothing";
  EXPECT_TRUE(screen.windowImage(*info, 100, 75));
  EXPECT_TRUE(screen.sharedMemory());
  // 100 x 75 pixels of four bytes are 30000 bytes, the least that a kept segment for this picture
  // can hold.
  EXPECT_GE(screen.keptPixelBytes(), 100u * 75u * 4u) << "the next picture's segment was made and kept";
}

// A pixmap of one colour on a connection of its own, gone with the object: pixels no window
// manager or other window can change.
class SolidPixmap {
 public:
  SolidPixmap(std::uint32_t rgb, int width, int height) : connection_(xcb_connect(nullptr, nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    pixmap_ = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen->root_depth, pixmap_, screen->root,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    // The colour is used directly as a pixel value, which relies on a root visual that lays out
    // its pixels as 0xRRGGBB.
    xcb_create_gc(connection_, gc, pixmap_, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
    xcb_poly_fill_rectangle(connection_, pixmap_, gc, 1, &all);
    xcb_free_gc(connection_, gc);
    // The server handles one connection's requests in order, so this reply proves that the fill is
    // done. Without the round trip, a reader on another connection could see the pixmap before it
    // is painted.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // drawn
  }
  // Closing the connection makes the server free the pixmap, so id() must not be used after the
  // object is gone.
  ~SolidPixmap() { xcb_disconnect(connection_); }
  xcb_pixmap_t id() const { return pixmap_; }

 private:
  xcb_connection_t* connection_;
  xcb_pixmap_t pixmap_ = 0;
};

TEST(X11ScreenTest, TheKeptSegmentIsNeverWrittenWhileAPictureStillReadsIt) {
  auto connection = x11::X11Connection::open();
  ASSERT_TRUE(connection);
  screen::X11PixelTransfer transfer(screen::X11PixelTransfer::Mode::sharedMemoryWhereOffered);
  SolidPixmap red(0xff0000, 120, 80);
  SolidPixmap blue(0x0000ff, 120, 80);
  // These rows hold blue in the lowest byte, the reverse of the order in screen::Image, and are
  // stepped through by their stride, not by the width.
  auto centre = [](const screen::X11PixelTransfer::Pixels& p) {
    const std::uint8_t* at = p.rows.data + p.rows.stride * (p.rows.height / 2) + (p.rows.width / 2) * 4;
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16;  // 0x00RRGGBB
  };
  std::optional<screen::X11PixelTransfer::Pixels> first, second;
  {
    // The connection's lock is held around each use of the transfer in this test. This block
    // releases it before the pixels are compared, and it is taken again for the third read.
    auto lock = connection->lock();
    ASSERT_TRUE(transfer.sharedMemory(*connection));
    first = transfer.read(*connection, red.id(), 0, 0, 120, 80);
    ASSERT_TRUE(first);
    // `first` is still alive here, which is what forces this read into other memory.
    second = transfer.read(*connection, blue.id(), 0, 0, 120, 80);
  }
  ASSERT_TRUE(second);
  EXPECT_NE(second->rows.data, first->rows.data) << "a picture of its own while the first is read";
  EXPECT_EQ(centre(*second), 0x0000ffu);
  EXPECT_EQ(centre(*first), 0xff0000u) << "the first picture's rows are unchanged";

  // Kept only as an address to compare with; it is not read through once the picture is released.
  const std::uint8_t* kept = first->rows.data;
  first.reset();
  second.reset();
  auto lock = connection->lock();
  // 60 x 40 pixels need 9600 bytes and the kept segment has 38400, so it can be used again and
  // keeps its size.
  auto third = transfer.read(*connection, blue.id(), 0, 0, 60, 40);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->rows.data, kept) << "the kept segment, free again, serves a smaller picture";
  EXPECT_EQ(transfer.keptBytes(), 120u * 80u * 4u);
  EXPECT_TRUE(transfer.sharedMemory(*connection));
}

TEST(X11ScreenTest, InvalidUtf8InATitleIsReplaced) {
  screen::X11Screen screen;
  // The bytes 0xff and 0xfe never occur in valid UTF-8. Each is replaced by a U+FFFD of its own,
  // and the text around them survives.
  testing::SolidWindow window(0x000000, 50, 50, "Bad \xff\xfe title");
  std::optional<screen::WindowInfo> info;
  ASSERT_TRUE(testing::waitUntil([&] { return (info = find(screen, window.id())).has_value(); }));
  EXPECT_EQ(info->title, "Bad \uFFFD\uFFFD title");
}

TEST(X11ScreenTest, AVanishedWindowGivesNoPicture) {
  screen::X11Screen screen;
  screen::WindowInfo gone;
  gone.id = 0x7fffff0;                // never created
  // The frame ends at -490 on both axes, so there are no screen pixels at that place to return in
  // the window's stead.
  gone.frame = {-500, -500, 10, 10};  // and nowhere visible
  EXPECT_FALSE(screen.windowImage(gone, 10, 10));
}

}  // namespace
}  // namespace tarvo
