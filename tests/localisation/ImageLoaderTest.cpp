// The image loader: the embedded warning picture, and the BMP reader behind the toolkit's decoders.
#include "ImageLoader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Writes the low 16 bits of v, low byte first, as BMP headers store their numbers. It indexes into
// b without growing it, so b must already reach past at + 1.
void putLE16 (std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t> (v);
    b[at + 1] = static_cast<uint8_t> (v >> 8);
}

// Same byte order for four bytes: v = 54 at offset 10 gives 0x36, 0, 0, 0 in bytes 10 to 13.
void putLE32 (std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t> (v >> (8 * i));
}

/** A BMP file: 54-byte header, then the given rows (already padded), first row = bottom row. */
std::vector<uint8_t> bmp (int32_t width, int32_t height, uint32_t bitsPerPixel,
                          const std::vector<std::vector<uint8_t>>& rows)
{
    std::vector<uint8_t> b (54, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLE32 (b, 10, 54);
    putLE32 (b, 14, 40);
    putLE32 (b, 18, static_cast<uint32_t> (width));
    putLE32 (b, 22, static_cast<uint32_t> (height));
    putLE16 (b, 26, 1);
    putLE16 (b, 28, bitsPerPixel);
    for (const auto& row : rows)
        b.insert (b.end(), row.begin(), row.end());
    putLE32 (b, 2, static_cast<uint32_t> (b.size()));
    return b;
}

/** A 3 x 2 24-bit picture: rows of 9 pixel bytes and 3 padding bytes, stored bottom-up. */
std::vector<uint8_t> threeByTwo()
{
    return bmp (3, 2, 24,
                {
                    // bottom row: red, green, blue (each as blue, green, red), then padding
                    { 0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0x00, 0xee, 0xee, 0xee },
                    // top row: white, black, (r 0x12, g 0x34, b 0x56)
                    { 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x56, 0x34, 0x12, 0xee, 0xee, 0xee },
                });
}

std::unique_ptr<juce::Image> load (const std::vector<uint8_t>& data)
{
    const char* pointer = reinterpret_cast<const char*> (data.data());
    const int length = static_cast<int> (data.size());
    juce::Image* image = reinterpret_cast<juce::Image*> (1); // must be overwritten
    ImageLoader::Load (&pointer, &length, &image);
    return std::unique_ptr<juce::Image> (image);
}
} // namespace

class ImageLoaderInstance : public ::testing::Test
{
protected:
    void SetUp() override { ImageLoader::releaseInstance(); }
    void TearDown() override { ImageLoader::releaseInstance(); }
};

TEST_F (ImageLoaderInstance, TheWarningPictureDecodesTo56By55WithTransparencyAndNoOtherIndexHasAnImage)
{
    ImageLoader* loader = ImageLoader::getInstance();
    ASSERT_NE (loader, nullptr);
    EXPECT_EQ (ImageLoader::getInstance(), loader);

    juce::Image* image = loader->getImage (0);
    ASSERT_NE (image, nullptr);
    ASSERT_TRUE (image->isValid());
    EXPECT_EQ (image->getWidth(), 56);
    EXPECT_EQ (image->getHeight(), 55);
    EXPECT_TRUE (image->hasAlphaChannel());

    // Transparent corner, yellow triangle, black exclamation mark.
    EXPECT_EQ (image->getPixelAt (0, 0).getAlpha(), 0);
    // The colours are checked as ranges, enough to tell the yellow area from the dark mark without
    // fixing exact shades.
    const auto yellow = image->getPixelAt (16, 42);
    EXPECT_EQ (yellow.getAlpha(), 255);
    EXPECT_GT (yellow.getRed(), 200);
    EXPECT_GT (yellow.getGreen(), 150);
    EXPECT_LT (yellow.getBlue(), 80);
    const auto mark = image->getPixelAt (28, 28);
    EXPECT_EQ (mark.getAlpha(), 255);
    EXPECT_LT (mark.getBrightness(), 0.1f);

    EXPECT_EQ (loader->getImage (1), nullptr);
    // The largest 32-bit index would become -1 in a signed comparison and slip under an upper
    // limit.
    EXPECT_EQ (loader->getImage (0xffffffffu), nullptr);

    // TearDown releases once more after this, so releasing must also work when no instance exists.
    ImageLoader::releaseInstance();
    EXPECT_EQ (ImageLoader::m_pinstance, nullptr);
}

TEST (ImageLoaderBmp, A24BitPictureThreePixelsWideLandsBottomUpWithItsColours)
{
    const auto image = load (threeByTwo());
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getFormat(), juce::Image::RGB);
    ASSERT_EQ (image->getWidth(), 3);
    ASSERT_EQ (image->getHeight(), 2);

    // First file row is the image's last row.
    EXPECT_EQ (image->getPixelAt (0, 1), juce::Colour (0xff, 0x00, 0x00));
    EXPECT_EQ (image->getPixelAt (1, 1), juce::Colour (0x00, 0xff, 0x00));
    EXPECT_EQ (image->getPixelAt (2, 1), juce::Colour (0x00, 0x00, 0xff));
    EXPECT_EQ (image->getPixelAt (0, 0), juce::Colour (0xff, 0xff, 0xff));
    EXPECT_EQ (image->getPixelAt (1, 0), juce::Colour (0x00, 0x00, 0x00));
    EXPECT_EQ (image->getPixelAt (2, 0), juce::Colour (0x12, 0x34, 0x56));
}

TEST (ImageLoaderBmp, A32BitPictureKeepsItsAlphaOrIsOpaqueWhenTheFourthByteIsUnused)
{
    // Pixels are blue, green, red, alpha, and a 4-byte row needs no padding. The bottom row has
    // alpha 0xff, so the picture's fourth bytes are in use and the zero in the top row must stay
    // transparent.
    const auto withAlpha = load (bmp (1, 2, 32, { { 0x30, 0x20, 0x10, 0xff }, { 0x00, 0x00, 0xff, 0x00 } }));
    ASSERT_NE (withAlpha, nullptr);
    EXPECT_EQ (withAlpha->getFormat(), juce::Image::ARGB);
    EXPECT_EQ (withAlpha->getPixelAt (0, 1), juce::Colour (0x10, 0x20, 0x30));
    EXPECT_EQ (withAlpha->getPixelAt (0, 0).getAlpha(), 0);

    // Here no pixel has a non-zero fourth byte, so it counts as unused. The expected colour is
    // built from three components and is therefore opaque.
    const auto padded = load (bmp (1, 1, 32, { { 0x30, 0x20, 0x10, 0x00 } }));
    ASSERT_NE (padded, nullptr);
    EXPECT_EQ (padded->getPixelAt (0, 0), juce::Colour (0x10, 0x20, 0x30));
}

TEST (ImageLoaderBmp, ATopDownPictureKeepsItsRowOrder)
{
    // Each row is one 3-byte pixel and one padding byte. With height -2 the first row, red, is the
    // image's top row.
    const auto image = load (bmp (1, -2, 24, { { 0x00, 0x00, 0xff, 0 }, { 0xff, 0x00, 0x00, 0 } }));
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getPixelAt (0, 0), juce::Colour (0xff, 0x00, 0x00));
    EXPECT_EQ (image->getPixelAt (0, 1), juce::Colour (0x00, 0x00, 0xff));
}

TEST (ImageLoaderBmp, UnsupportedOrBrokenDataLeavesNoImage)
{
    const std::vector<uint8_t> row16 { 0, 0, 0, 0 };
    const std::vector<uint8_t> row8 { 0, 0, 0, 0 };

    auto notBm = threeByTwo();
    notBm[1] = 'X';
    auto compressed = threeByTwo();
    putLE32 (compressed, 30, 1);
    auto truncated = threeByTwo();
    truncated.resize (truncated.size() - 1);
    auto headerOnly = threeByTwo();
    headerOnly.resize (54);

    const struct
    {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        { "8 bits per pixel", bmp (2, 1, 8, { row8 }) },
        { "16 bits per pixel", bmp (2, 1, 16, { row16 }) },
        { "zero width", bmp (0, 2, 24, { {}, {} }) },
        { "zero height", bmp (3, 0, 24, {}) },
        { "not BM", notBm },
        { "compressed", compressed },
        { "too short for its rows", truncated },
        { "header only", headerOnly },
        { "shorter than a header", std::vector<uint8_t> { 'B', 'M', 0, 0 } },
        { "not an image at all", std::vector<uint8_t> (100, 0x41) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (load (c.data), nullptr) << c.name;
}

TEST (ImageLoaderBmp, LoadOfAnIndexOtherThanZeroGivesNull)
{
    // Non-null for the same reason as in load(): the overload taking an index must write null
    // itself.
    juce::Image* image = reinterpret_cast<juce::Image*> (1);
    ImageLoader::Load (1, &image);
    EXPECT_EQ (image, nullptr);
}
