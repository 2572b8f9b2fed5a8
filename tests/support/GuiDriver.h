#pragma once

#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Drives windows the way the system does: events go into the window's
    ComponentPeer, the pointer is moved on the X server, and queued messages
    (timers, async drops, repaints) run through JUCE's dispatch. */
namespace gui
{
/** Makes a window visible with show() and waits until the X server has
    mapped it: focus can only move into a mapped window, and the server says
    so with the event that JUCE passes on as "brought to front". Then lets
    through what the showing queued. */
inline bool showAndWaitUntilMapped (juce::Component& window, const std::function<void()>& show)
{
    struct MapWatch : juce::ComponentListener
    {
        void componentBroughtToFront (juce::Component&) override { mapped = true; }
        bool mapped = false;
    } watch;
    window.addComponentListener (&watch);
    show();
    const auto mapped = pumpUntil ([&watch] { return watch.mapped; }, 10000);
    window.removeComponentListener (&watch);
    drainMessages();
    return mapped;
}

/** Puts a component on the desktop as a borderless window at a screen position. */
inline void showWindow (juce::Component& c, juce::Point<int> topLeft = { 20, 20 })
{
    c.setTopLeftPosition (topLeft);
    EXPECT_TRUE (showAndWaitUntilMapped (c, [&c] {
        c.addToDesktop (0);
        c.setVisible (true);
    })) << "the window was never mapped";
}

/** Event times: a second apart, so that two clicks never make a double-click
    unless asked for. */
inline juce::int64 nextEventTime (juce::int64 step = 1000)
{
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += step;
    return time;
}

inline juce::ComponentPeer& peerOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
        throw std::runtime_error ("component is not on screen");
    return *peer;
}

inline void mouseEvent (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods, juce::int64 time)
{
    // The X11 layer takes the keys held (Shift ...) from each pointer event's
    // state into the current modifiers before the peer sees the event; the
    // peer itself only passes the mouse buttons on.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withOnlyMouseButtons().withFlags (
        mods.withoutMouseButtons().getRawFlags());
    auto& peer = peerOf (target);
    const auto inPeer = peer.getComponent().getLocalPoint (&target, local).toFloat();
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

/** A press and release at a point of target, with extra modifiers (shift,
    or the right button instead of the left). */
inline void click (juce::Component& target, juce::Point<int> local, juce::ModifierKeys extra = {},
                   bool rightButton = false)
{
    const auto button = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    const auto time = nextEventTime();
    mouseEvent (target, local, extra, time);
    mouseEvent (target, local, extra.withFlags (button), time + 1);
    mouseEvent (target, local, extra, time + 2);
}

inline void clickCentre (juce::Component& target, juce::ModifierKeys extra = {})
{
    click (target, target.getLocalBounds().getCentre(), extra);
}

/** Two clicks close together at one point: a double-click. */
inline void doubleClick (juce::Component& target, juce::Point<int> local)
{
    const auto time = nextEventTime();
    const auto left = juce::ModifierKeys::leftButtonModifier;
    mouseEvent (target, local, {}, time);
    mouseEvent (target, local, juce::ModifierKeys (left), time + 10);
    mouseEvent (target, local, {}, time + 20);
    mouseEvent (target, local, juce::ModifierKeys (left), time + 60);
    mouseEvent (target, local, {}, time + 70);
}

/** A key as the window receives it; true when some component used it. */
inline bool pressKey (juce::Component& window, const juce::KeyPress& key)
{
    return peerOf (window).handleKeyPress (key);
}

/** Typed characters, one key press each, as the window receives them. */
inline void typeText (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        pressKey (window, juce::KeyPress ((int) c, {}, c));
}

/** A press at one point, a drag through the others and the release at the
    last, with the left button. */
inline void drag (juce::Component& target, const std::vector<juce::Point<int>>& path)
{
    if (path.empty())
        return;
    auto time = nextEventTime();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    mouseEvent (target, path.front(), {}, time);
    for (const auto& point : path)
        mouseEvent (target, point, left, ++time);
    mouseEvent (target, path.back(), {}, ++time);
}

/** Files dropped from the system onto a point of target, delivered as the
    peer delivers them (asynchronously); waits until delivered. */
inline void dropFiles (juce::Component& target, juce::Point<int> local, const juce::StringArray& paths)
{
    auto& peer = peerOf (target);
    juce::ComponentPeer::DragInfo info;
    info.files = paths;
    info.position = peer.getComponent().getLocalPoint (&target, local);
    peer.handleDragMove (info);
    if (peer.handleDragDrop (info))
        drainMessages(); // the drop arrives through the message queue
}

/** Moves the system's mouse pointer onto a point of a component. */
inline void movePointerTo (juce::Component& target, juce::Point<int> local)
{
    juce::Desktop::setMousePosition (target.localPointToGlobal (local));
}

/** The component painted once, at its size. */
inline juce::Image paintOnce (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** Colours equal to within one step per channel: images store translucent
    pixels premultiplied, so reading one back may round a channel by one. */
inline ::testing::AssertionResult nearlySameColour (juce::uint32 actual, juce::uint32 expected)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto a = (int) ((actual >> shift) & 0xFF);
        const auto e = (int) ((expected >> shift) & 0xFF);
        if (std::abs (a - e) > 1)
            return ::testing::AssertionFailure() << juce::String::toHexString ((int) actual) << " is not "
                                                 << juce::String::toHexString ((int) expected);
    }
    return ::testing::AssertionSuccess();
}
} // namespace gui
