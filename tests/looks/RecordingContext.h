// A graphics context that renders into an image like the normal software renderer and also records
// every drawing call with the fill, font, transform and process-wide fallback font name in force
// at the time, so tests can check exact geometry and state as well as pixels.
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zeq::test
{

// Forwards each call to the software renderer and keeps its own copy of the fill and transform,
// which that renderer does not hand out. The copy is only right while both are changed together,
// so an override that alters the state must update states as well as inner.
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    enum class Kind
    {
        // The integer and floating-point overloads of fillRect are recorded as different kinds, so
        // a test looking for one does not see calls to the other.
        fillRectInt,
        fillRect,
        fillRectList,
        fillPath,
        drawImage,
        drawLine,
        drawGlyph
    };

    // One recorded call. Fields that do not apply to its kind keep their defaults. Geometry is
    // stored before the context transform, so apply transform to rect to get its place in the
    // image.
    struct Call
    {
        Kind kind;
        juce::FillType fill;             // colour or gradient, with the opacity in force
        juce::AffineTransform transform; // context transform (origin + transforms) in force
        juce::Rectangle<float> rect;     // fill rectangles; bounds of a path or a line
        juce::Path path;                 // fillPath, in its own coordinates
        // Also holds the transform passed with an image or a glyph, not just that of a path.
        juce::AffineTransform pathTransform;
        juce::Line<float> line;
        int glyph = 0;
        juce::Font font;               // drawGlyph: the font in force
        juce::String fallbackFontName; // juce::Font::getFallbackFontName() at the call
    };

    // juce::Image shares its pixels between copies, so drawing here shows up in the caller's
    // image.
    explicit RecordingContext (const juce::Image& target)
        : inner (target)
    {
        // The base state. It must exist from the start, because state() takes the last element
        // without checking.
        states.push_back ({});
    }

    std::vector<Call> calls;

    // The pointers lead into calls, so they become invalid as soon as further drawing makes that
    // vector grow. Finish drawing first, then ask, and do not keep the result beyond the context.
    std::vector<const Call*> ofKind (Kind k) const
    {
        std::vector<const Call*> result;
        for (auto& c : calls)
            if (c.kind == k)
                result.push_back (&c);
        return result;
    }

    bool isVectorDevice() const override { return false; }

    void setOrigin (juce::Point<int> o) override
    {
        // The new offset applies inside the transform already in force, hence its place in front.
        // After an origin of (20, 44), another of (2, 2) gives (22, 46); under a scale of 2, an
        // offset of 10 moves the drawing by 20 pixels.
        state().transform = juce::AffineTransform::translation ((float)o.x, (float)o.y).followedBy (state().transform);
        inner.setOrigin (o);
    }

    void addTransform (const juce::AffineTransform& t) override
    {
        state().transform = t.followedBy (state().transform);
        inner.addTransform (t);
    }

    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    // Clipping is left to the renderer and not recorded. A call that falls wholly outside the clip
    // still appears in calls, though it changes no pixel.
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override
    {
        inner.clipToImageAlpha (i, t);
    }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }

    void saveState() override
    {
        // Copies the current state on top, so that later changes can be undone. Passing push_back
        // an element of its own vector is allowed, even if the vector has to reallocate.
        states.push_back (state());
        inner.saveState();
    }
    void restoreState() override
    {
        // The base state stays even if there are more restores than saves, so state() keeps
        // something to return.
        if (states.size() > 1)
            states.pop_back();
        inner.restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        // The renderer saves its state when a layer begins, so the copy does too. The layer's
        // opacity is not worked into the recorded fills.
        states.push_back (state());
        inner.beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (states.size() > 1)
            states.pop_back();
        inner.endTransparencyLayer();
    }

    void setFill (const juce::FillType& f) override
    {
        state().fill = f;
        inner.setFill (f);
    }
    void setOpacity (float o) override
    {
        // Changes the opacity of the current fill only; the next setFill replaces the fill
        // together with its opacity.
        state().fill.setOpacity (o);
        inner.setOpacity (o);
    }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        record (Kind::fillRectInt).rect = r.toFloat();
        inner.fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        record (Kind::fillRect).rect = r;
        inner.fillRect (r);
    }

    void fillRectList (const juce::RectangleList<float>& list) override
    {
        // Only the bounding box of the list is kept, so gaps between its rectangles cannot be seen
        // in the record.
        record (Kind::fillRectList).rect = list.getBounds();
        inner.fillRectList (list);
    }

    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        auto& c = record (Kind::fillPath);
        c.path = p;
        c.pathTransform = t;
        // These bounds include the path's own transform t but not the context's.
        c.rect = p.getBoundsTransformed (t);
        inner.fillPath (p, t);
    }

    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override
    {
        auto& c = record (Kind::drawImage);
        c.pathTransform = t;
        c.rect = i.getBounds().toFloat().transformedBy (t);
        inner.drawImage (i, t);
    }

    void drawLine (const juce::Line<float>& l) override
    {
        auto& c = record (Kind::drawLine);
        c.line = l;
        c.rect = juce::Rectangle<float> (l.getStart(), l.getEnd());
        inner.drawLine (l);
    }

    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        auto& c = record (Kind::drawGlyph);
        c.glyph = glyphNumber;
        c.pathTransform = t;
        // The font is not in the mirrored state, as the renderer can be asked for it.
        c.font = inner.getFont();
        inner.drawGlyph (glyphNumber, t);
    }

private:
    struct State
    {
        juce::FillType fill;
        juce::AffineTransform transform;
    };

    State& state() { return states.back(); }

    // Adds a call with the state in force and returns it for the caller to complete. The reference
    // lasts only until the next call is added. The initialiser follows the order of Call's fields,
    // so a field added there needs its place here too.
    Call& record (Kind k)
    {
        Call c { k, state().fill, state().transform, {}, {}, {}, {}, 0, {}, juce::Font::getFallbackFontName() };
        calls.push_back (c);
        return calls.back();
    }

    juce::LowLevelGraphicsSoftwareRenderer inner;
    std::vector<State> states;
};

/** An ARGB image cleared to transparent, with a recording context and a Graphics drawing into it. */
struct Canvas
{
    Canvas (int w, int h)
        : image (juce::Image::ARGB, w, h, true),
          context (image),
          g (context)
    {
    }

    juce::Colour pixel (int x, int y) const { return image.getPixelAt (x, y); }

    // Each member is built on the one before it: the context draws into the image and g into the
    // context. Keep this order.
    juce::Image image;
    RecordingContext context;
    juce::Graphics g;
};

} // namespace zeq::test
