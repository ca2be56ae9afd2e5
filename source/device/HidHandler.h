// The callback interface between the device watcher, the device controller and its owner.
#pragma once

/** Receives the device link's events. The receiver reads what it needs from the object that
    called it. No object is ever deleted through this interface, so it declares no destructor.

    Threads: removalCallBack and matchingCallBack run on the device watcher's thread,
    inputCallBack on the message thread. A receiver must never wait in them for the thread that
    finalises the caller (the message thread). */
class HidHandler
{
public:
    /** The device has gone. */
    virtual void removalCallBack() = 0;

    /** A matching device has been found. */
    virtual void matchingCallBack() = 0;

    /** The device has sent an input report. */
    virtual void inputCallBack() = 0;
};
