// The embedded pictures, decoded once for painting.
#pragma once

#include "Table.h"

#include <juce_graphics/juce_graphics.h>

/** Decodes the embedded image (imageList row 0, the warning triangle) once and hands it out.

    Decoding goes through the toolkit's image cache (PNG and the other formats it reads); data the
    cache cannot read is tried as an uncompressed 24- or 32-bit BMP. The decoded image is held as
    a toolkit image handle, which shares its pixels by reference count with the image cache: the
    handle is dropped on release, and the cache lets the pixels go once nothing else uses them.

    A singleton: createInstance / getInstance / releaseInstance, all on the GUI thread, as are
    getImage and painting with the image.
*/
class ImageLoader
{
public:
    /** Creates the instance unless it exists; its constructor decodes image 0. */
    static void createInstance();

    /** The instance, created first when there is none. */
    static ImageLoader* getInstance();

    /** Deletes the instance, if any, and with it the image handle. */
    static void releaseInstance();

    /** The decoded image for index 0 (null when it could not be decoded); null for any other
        index. The loader keeps ownership; the pointer is valid until releaseInstance. */
    juce::Image* getImage (unsigned index) const;

    /** Decodes imageList row index into *out: a new image handle that the caller deletes, or null
        when the data cannot be decoded or index is not 0. */
    static void Load (unsigned index, juce::Image** out);

    /** Decodes *length bytes at *data the same way (the toolkit's readers, then the BMP reader). */
    static void Load (const char* const* data, const int* length, juce::Image** out);

    /** The BMP reader alone: uncompressed data with 24 bits per pixel (an RGB image) or 32 (an
        ARGB image, the fourth byte of each pixel its alpha; all fourth bytes zero means opaque),
        rows from byte 54, each padded to a multiple of 4 bytes, bottom-up (or top-down when the
        height is negative). Anything else, or data too short for its rows, gives an invalid
        image. The result is registered in the toolkit's image cache. Any thread. */
    static juce::Image readBmp (const void* data, size_t size);

    virtual ~ImageLoader();

    juce::Image* m_image = nullptr; ///< image 0, or null when decoding failed

    static ImageLoader* m_pinstance; ///< the one instance, or null

private:
    ImageLoader();

    ImageLoader (const ImageLoader&) = delete;
    ImageLoader& operator= (const ImageLoader&) = delete;
};
