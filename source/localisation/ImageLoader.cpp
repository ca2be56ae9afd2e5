/*
 * Turns the embedded picture into a toolkit image once and lends it out for painting. Creating the
 * instance runs the constructor, which loads row 0 of the image table into the handle that
 * getImage returns and the destructor deletes. Loading asks the toolkit's cache first and falls
 * back to the BMP reader only when that yields no valid image. Failure travels as an invalid image
 * inside the loaders and as a null pointer to callers, so painters must test for null.
 */
#include "ImageLoader.h"

#include <cstdint>

ImageLoader* ImageLoader::m_pinstance = nullptr;

//==============================================================================
void ImageLoader::createInstance()
{
    if (m_pinstance == nullptr)
        m_pinstance = new ImageLoader();
}

ImageLoader* ImageLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();

    return m_pinstance;
}

void ImageLoader::releaseInstance()
{
    if (m_pinstance != nullptr)
    {
        delete m_pinstance;
        // Nulling the pointer lets a later getInstance build and decode afresh instead of
        // returning the deleted object.
        m_pinstance = nullptr;
    }
}

ImageLoader::ImageLoader()
{
    Load (0, &m_image);
}

ImageLoader::~ImageLoader()
{
    // Drops this handle's reference; the image cache frees the pixels when they are unused.
    delete m_image;
}

juce::Image* ImageLoader::getImage (unsigned index) const
{
    return index == 0 ? m_image : nullptr;
}

//==============================================================================
void ImageLoader::Load (unsigned index, juce::Image** out)
{
    *out = nullptr;

    if (index == 0)
        Load (pimageList[0].pointer, pimageList[0].length, out);
}

void ImageLoader::Load (const char* const* data, const int* length, juce::Image** out)
{
    *out = nullptr;

    if (*data == nullptr || *length <= 0)
        return;

    juce::Image image = juce::ImageCache::getFromMemory (*data, *length);

    if (! image.isValid())
        image = readBmp (*data, static_cast<size_t> (*length));

    // The new handle shares the decoded pixels rather than copying them; on failure *out keeps the
    // null set at the top.
    if (image.isValid())
        *out = new juce::Image (image);
}

//==============================================================================
namespace
{
uint32_t readLE16 (const uint8_t* p)
{
    return static_cast<uint32_t> (p[0] | (p[1] << 8));
}

uint32_t readLE32 (const uint8_t* p)
{
    // Each byte is widened before the shift, because a top byte of 0x80 or more shifted by 24
    // would overflow a signed int.
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16)
           | (static_cast<uint32_t> (p[3]) << 24);
}

constexpr size_t kPixelOffset = 54; // file header (14) + information header (40)
} // namespace

juce::Image ImageLoader::readBmp (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    // The size test comes before any byte is read and also covers the header fields below, the
    // last of which ends at byte 33.
    if (bytes == nullptr || size < kPixelOffset || bytes[0] != 'B' || bytes[1] != 'M')
        return {};

    const uint32_t bitsPerPixel = readLE16 (bytes + 28);
    const auto width = static_cast<int32_t> (readLE32 (bytes + 18));
    const auto storedHeight = static_cast<int32_t> (readLE32 (bytes + 22));
    const uint32_t compression = readLE32 (bytes + 30);

    // INT32_MIN is refused because its negation, needed for a top-down height, does not fit in 32
    // bits.
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width <= 0 || storedHeight == 0 || storedHeight == INT32_MIN
        || compression != 0)
        return {};

    const bool topDown = storedHeight < 0;
    const int height = topDown ? -storedHeight : storedHeight;
    const size_t bytesPerPixel = bitsPerPixel / 8;
    // Rounds a row up to a multiple of 4: 5 pixels of 3 bytes give 15, and (15 + 3) & ~3 is 16.
    const uint64_t rowBytes = (static_cast<uint64_t> (width) * bytesPerPixel + 3) & ~static_cast<uint64_t> (3);

    // The product is taken in 64 bits, where the largest width and height still fit, and the
    // subtraction cannot wrap since size is at least 54.
    if (rowBytes * static_cast<uint64_t> (height) > size - kPixelOffset)
        return {};

    const uint8_t* const pixels = bytes + kPixelOffset;

    // With 32 bits, a fourth byte that is zero everywhere is unused padding, not transparency.
    bool hasAlpha = false;

    if (bytesPerPixel == 4)
        for (int r = 0; r < height && ! hasAlpha; ++r)
            for (int x = 0; x < width && ! hasAlpha; ++x)
                hasAlpha = pixels[static_cast<size_t> (r) * rowBytes + static_cast<size_t> (x) * 4 + 3] != 0;

    juce::Image image (bytesPerPixel == 3 ? juce::Image::RGB : juce::Image::ARGB, width, height, true);

    {
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        for (int r = 0; r < height; ++r)
        {
            const uint8_t* src = pixels + static_cast<size_t> (r) * rowBytes;
            // Bottom-up data stores the lowest row first: with height 3, stored row 0 lands on y =
            // 2.
            const int y = topDown ? r : height - 1 - r;

            for (int x = 0; x < width; ++x, src += bytesPerPixel)
            {
                // Stored as blue, green, red (, alpha).
                const uint8_t alpha = bytesPerPixel == 4 && hasAlpha ? src[3] : 0xff;
                bitmap.setPixelColour (x, y, juce::Colour (src[2], src[1], src[0], alpha));
            }
        }
    }

    // Held by the cache like a decoded PNG; the code is the pixel data's address.
    juce::ImageCache::addImageToCache (image, static_cast<juce::int64> (reinterpret_cast<uintptr_t> (pixels)));
    return image;
}
