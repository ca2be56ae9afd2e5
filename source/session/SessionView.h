// What an update session shows: the one value the front ends draw from.
#pragma once

#include "HidCtrl.h"
#include "controller/SequenceRules.h"
#include "screens/ScreenTable.h"

namespace zeq
{

/** The session as a screen shows it: which screen (the sequence, with the file's validity and why
    no device may be opened), the two versions and the progress. A plain value, copied out of the
    session; a front end draws exactly what it holds, so the device whose version shows is the
    one Start updates (UpdateSession::start). */
struct SessionView
{
    int sequence = seqLanguage; ///< a zeq::Sequence
    bool fileValid = false;     ///< the update file passed validation (updFileValid)
    int updateVersion = -1;     ///< the file's version (123 shows as 1.23); -1 when invalid
    /** The device whose version shows, its id and version read together; id 0 on screens that
        show no device version, or when none is connected. */
    HidCtrl::DeviceState device;
    int deviceVersion = -1;                             ///< the device's version as shown (currentVersion); -1: none
    DeviceAbsence absence = DeviceAbsence::notAttached; ///< why no device may be opened, if one is there
    double progress = 0.0;                              ///< the device's own percentage / 100, 0.0 to 1.0

    /** The state that picks the screen (ScreenTable.h). */
    ControllerState state() const { return { sequence, fileValid, absence }; }

    bool operator== (const SessionView& o) const
    {
        return sequence == o.sequence && fileValid == o.fileValid && updateVersion == o.updateVersion
               && device == o.device && deviceVersion == o.deviceVersion && absence == o.absence
               && progress == o.progress;
    }
    bool operator!= (const SessionView& o) const { return ! (*this == o); }
};

} // namespace zeq
