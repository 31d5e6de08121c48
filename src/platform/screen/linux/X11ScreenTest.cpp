/*
 * Exercises the parts of X11Screen that need no X server: layer numbers for window type names,
 * scaling, PNG and JPEG encoding, and the capture permission answers. Pictures start as one flat
 * colour from solid, and encoded bytes come back through decode as a QImage, so size and colour
 * can be compared with what went in. The tests share no state, but the kept-memory test runs all
 * its rounds on one screen on purpose.
 */
#include "platform/screen/linux/X11Screen.h"

#include <QImage>

#include <climits>

#include <gtest/gtest.h>

namespace tarvo::screen {
namespace {

// Four bytes per pixel, row after row with no padding, so a 4x4 picture holds 64 bytes.
Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image{width, height, {}};
  for (int i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
  return image;
}

// Bytes that cannot be decoded leave a null image of size 0x0, so a size check on the result
// catches that too.
QImage decode(const Bytes& bytes) {
  QImage q;
  q.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
  return q;
}

TEST(X11ScreenLayers, NormalAndDialogWindowsAreLayerZero) {
  struct Case {
    std::vector<std::string> types;
    bool above;
    int layer;
  };
  // List order matters: an unknown leading name is passed over, and UTILITY ahead of NORMAL gives
  // 19 rather than 0. The above flag lifts a normal window from 0 to 3.
  for (const Case& c : std::vector<Case>{
           {{}, false, 0},
           {{"_NET_WM_WINDOW_TYPE_NORMAL"}, false, 0},
           {{"_NET_WM_WINDOW_TYPE_DIALOG"}, false, 0},
           {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"}, false, 0},
           {{"_NET_WM_WINDOW_TYPE_NORMAL"}, true, 3},
           {{"_NET_WM_WINDOW_TYPE_DOCK"}, false, 20},
           {{"_NET_WM_WINDOW_TYPE_POPUP_MENU"}, false, 101},
           {{"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"}, false, 19},
           {{"_NET_WM_WINDOW_TYPE_DESKTOP"}, false, INT_MIN + 25},
       }) {
    EXPECT_EQ(windowLayer(c.types, c.above), c.layer) << (c.types.empty() ? "none" : c.types.front());
  }
}

TEST(X11ScreenPictures, ScalesToExactlyTheAskedSize) {
  X11Screen screen;
  // A flat colour survives averaging unchanged, so the first pixel can be compared exactly; it
  // also pins the byte order red, green, blue, alpha.
  auto out = screen.scaled(solid(300, 100, 10, 200, 30), 157, 52);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 157);
  EXPECT_EQ(out->height, 52);
  ASSERT_EQ(out->rgba.size(), 157u * 52u * 4u);
  EXPECT_EQ(out->rgba[0], 10);
  EXPECT_EQ(out->rgba[1], 200);
  EXPECT_EQ(out->rgba[2], 30);
  EXPECT_EQ(out->rgba[3], 255);
}

TEST(X11ScreenPictures, MalformedImagesAndSizesGiveNothing) {
  X11Screen screen;
  Image shortData = solid(4, 4, 0, 0, 0);
  // Leaves 63 bytes where 4x4 needs 64.
  shortData.rgba.pop_back();
  EXPECT_FALSE(screen.scaled(shortData, 2, 2));
  EXPECT_FALSE(screen.scaled(solid(4, 4, 0, 0, 0), 0, 2));
  EXPECT_FALSE(screen.scaled(solid(4, 4, 0, 0, 0), 2, -1));
  EXPECT_FALSE(screen.scaled(Image{0, 0, {}}, 2, 2));
  EXPECT_FALSE(screen.encodePNG(shortData));
  EXPECT_FALSE(screen.encodeJPEG(Image{0, 0, {}}, 0.8));
}

TEST(X11ScreenPictures, PngKeepsEveryPixel) {
  X11Screen screen;
  Image image = solid(3, 2, 1, 2, 3);
  image.rgba[4] = 250;  // second pixel differs
  auto png = screen.encodePNG(image);
  ASSERT_TRUE(png);
  QImage q = decode(*png).convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(q.size(), QSize(3, 2));
  EXPECT_EQ(qRed(q.pixel(0, 0)), 1);
  EXPECT_EQ(qRed(q.pixel(1, 0)), 250);
}

TEST(X11ScreenPictures, JpegQualityFollowsTheFactor) {
  X11Screen screen;
  Image image = solid(64, 64, 0, 0, 0);
  // Only red and green vary: at i = 4 they become 31676 % 251 = 50 and 418916 % 241 = 58.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = static_cast<std::uint8_t>((i * 7919) % 251);  // noise compresses badly
    image.rgba[i + 1] = static_cast<std::uint8_t>((i * 104729) % 241);
  }
  auto small = screen.encodeJPEG(image, 0.1);
  auto large = screen.encodeJPEG(image, 1.0);
  ASSERT_TRUE(small);
  ASSERT_TRUE(large);
  EXPECT_LT(small->size(), large->size());
  EXPECT_EQ(decode(*small).size(), QSize(64, 64));
  // A factor that is not a number still encodes.
  EXPECT_TRUE(screen.encodeJPEG(image, std::nan("")));
}

TEST(X11ScreenPictures, KeptMemoryServesPicturesOfEverySize) {
  // The JPEG rows and a handed-back picture's bytes are kept between pictures: a smaller picture
  // after a larger one, and a larger after a smaller, each comes out whole and in its own colour.
  X11Screen screen;
  struct Case {
    int width, height;
    std::uint8_t r, g, b;
  };
  // The pixel counts go 61103, 1189, 29197, so kept memory is first too large, then too small.
  for (const Case& c :
       std::vector<Case>{{301, 203, 200, 30, 40}, {41, 29, 20, 40, 220}, {97, 301, 30, 210, 60}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto jpeg = screen.encodeJPEG(solid(c.width, c.height, c.r, c.g, c.b), 0.9);
    ASSERT_TRUE(jpeg);
    const QImage q = decode(*jpeg);
    // Must stop the test on a mismatch, since the pixel reads below rely on these bounds.
    ASSERT_EQ(q.size(), QSize(c.width, c.height));
    for (const QPoint at :
         {QPoint(0, 0), QPoint(c.width - 1, c.height - 1), QPoint(c.width / 2, c.height / 2)}) {
      // JPEG is lossy, so each channel may be off by up to 4.
      EXPECT_NEAR(qRed(q.pixel(at)), c.r, 4);
      EXPECT_NEAR(qGreen(q.pixel(at)), c.g, 4);
      EXPECT_NEAR(qBlue(q.pixel(at)), c.b, 4);
    }
    auto scaled = screen.scaled(solid(c.width, c.height, c.r, c.g, c.b), c.width / 2 + 1, c.height / 2 + 1);
    ASSERT_TRUE(scaled);
    // Done last in the round, so that the next round runs with this picture's bytes already handed
    // back.
    screen.reuse(std::move(*scaled));
  }
}

TEST(X11ScreenPermission, ScreenCaptureIsAlwaysAllowedOnX11) {
  X11Screen screen;
  EXPECT_TRUE(screen.preflightScreenCapture());
  EXPECT_TRUE(screen.requestScreenCapture());
}

}  // namespace
}  // namespace tarvo::screen
