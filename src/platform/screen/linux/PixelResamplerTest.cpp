#include "platform/screen/linux/PixelResampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::screen {
namespace {

using Format = PixelRows::Format;

PixelRows rowsOf(const std::vector<std::uint8_t>& bytes, int width, int height, Format format,
                 bool msbFirst = false) {
  return {bytes.data(), width, height, static_cast<std::size_t>(width) * 4, format, msbFirst};
}

TEST(PixelResampler, EachServerLayoutGivesTheSameColoursAtTheSameSizeAndShrunk) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> pixel;  // one X pixel as the server sends it
    Format format;
    bool msbFirst;
    std::vector<std::uint8_t> rgba;
  };
  const Case cases[] = {
      // 0x??RRGGBB; depth 24 leaves the top byte meaningless.
      {"depth 24, least significant byte first",
       {0x30, 0x20, 0x10, 0x00},
       Format::x11Opaque,
       false,
       {0x10, 0x20, 0x30, 255}},
      {"depth 24, most significant byte first",
       {0x7f, 0x10, 0x20, 0x30},
       Format::x11Opaque,
       true,
       {0x10, 0x20, 0x30, 255}},
      // Premultiplied: half-transparent 0x804020 is stored as 0x40, 0x20, 0x10.
      {"depth 32, half transparent",
       {0x10, 0x20, 0x40, 0x80},
       Format::x11Premultiplied,
       false,
       {0x80, 0x40, 0x20, 0x80}},
      {"depth 32, fully transparent",
       {0x00, 0x00, 0x00, 0x00},
       Format::x11Premultiplied,
       false,
       {0, 0, 0, 0}},
      {"depth 32, a channel above its alpha",
       {0xff, 0xff, 0xff, 0x10},
       Format::x11Premultiplied,
       false,
       {255, 255, 255, 0x10}},
      {"an image's own bytes", {10, 20, 30, 200}, Format::rgba, false, {10, 20, 30, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two rows of two pixels with padding after each: the stride, not the width, steps from row to row.
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 2; ++column) bytes.insert(bytes.end(), c.pixel.begin(), c.pixel.end());
      bytes.insert(bytes.end(), {9, 9, 9, 9});
    }
    PixelRows rows = rowsOf(bytes, 2, 2, c.format, c.msbFirst);
    rows.stride = 12;
    auto image = resample(rows, 2, 2);
    ASSERT_TRUE(image);
    std::vector<std::uint8_t> four;
    for (int i = 0; i < 4; ++i) four.insert(four.end(), c.rgba.begin(), c.rgba.end());
    EXPECT_EQ(image->rgba, four);
    // The scaling path reads each layout on its own: four alike pixels average to the same colour.
    auto shrunk = resample(rows, 1, 1);
    ASSERT_TRUE(shrunk);
    ASSERT_EQ(shrunk->rgba.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(shrunk->rgba[k], c.rgba[k], 1) << "channel " << k;
  }
}

TEST(PixelResampler, ShrinkingAveragesTheAreaEachPixelCoversAndGrowingBlends) {
  // Columns of 0, 60, 120 and 240 in red, two rows alike.
  std::vector<std::uint8_t> bytes;
  for (int row = 0; row < 2; ++row)
    for (std::uint8_t red : {0, 60, 120, 240}) bytes.insert(bytes.end(), {red, 0, 0, 255});
  const PixelRows rows = rowsOf(bytes, 4, 2, Format::rgba);
  struct Case {
    int width;
    int height;
    std::vector<int> reds;  // first row
  };
  for (const Case& c : std::vector<Case>{
           {2, 1, {30, 180}},      // each picture pixel two source pixels
           {1, 1, {105}},          // all four
           {3, 2, {15, 90, 210}},  // by the share of each source pixel: 1 and 1/3, 2/3 and 2/3, ...
           {8, 2, {0, 15, 45, 75, 105, 150, 210, 240}},  // between neighbours' centres
       }) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto image = resample(rows, c.width, c.height);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
    for (int x = 0; x < c.width; ++x) {
      EXPECT_NEAR(image->rgba[static_cast<std::size_t>(x) * 4], c.reds[static_cast<std::size_t>(x)], 1) << x;
      EXPECT_EQ(image->rgba[static_cast<std::size_t>(x) * 4 + 3], 255);
    }
  }
}

TEST(PixelResampler, TransparentPixelsLendNoColourToTheirNeighbours) {
  // An opaque white pixel beside a transparent one whose stored colour is red: the average is
  // half-transparent white, not pink.
  const std::vector<std::uint8_t> bytes{255, 255, 255, 255, 255, 0, 0, 0};
  auto image = resample(rowsOf(bytes, 2, 1, Format::rgba), 1, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{255, 255, 255, 128}));
}

TEST(PixelResampler, NoPixelsOrAnInvalidSizeGiveNothing) {
  const std::vector<std::uint8_t> bytes(16, 0);
  EXPECT_FALSE(resample(rowsOf(bytes, 2, 2, Format::rgba), 0, 1));
  EXPECT_FALSE(resample(rowsOf(bytes, 2, 2, Format::rgba), 40000, 1));
  EXPECT_FALSE(resample(rowsOf(bytes, 0, 2, Format::rgba), 1, 1));
  PixelRows narrow = rowsOf(bytes, 2, 2, Format::rgba);
  narrow.stride = 4;  // shorter than a row
  EXPECT_FALSE(resample(narrow, 1, 1));
  EXPECT_FALSE(resample(PixelRows{}, 1, 1));
}

}  // namespace
}  // namespace tarvo::screen
