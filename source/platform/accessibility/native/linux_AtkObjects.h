// Linux (accessibility module): one ATK object per element of the program's tree.
#pragma once

#include "linux_AccessibilityModuleInterface.h"

#include <atk/atk.h>

namespace zeq::platform::atk
{

/** The program's answers that every object asks (ZeqElementCalls) and the toolkit's name, which
    objects give as their "toolkit" attribute; set before the first object is made. */
void answerFrom (const ZeqElementCalls* calls, const char* toolkitName);

/** An object for an element with these interfaces (ZeqInterface bits; the object's type is
    registered on first use): each of its answers is asked of the element. The caller holds its
    one reference. */
AtkObject* makeObject (ZeqElement* element, unsigned interfaces);

/** Detaches the object from its element (it answers as defunct from then on) and drops the
    caller's reference. */
void dropObject (AtkObject* object);

} // namespace zeq::platform::atk
