// What the program's windows need on a platform beyond the toolkit itself.
#pragma once

/** Starts whatever the platform the program runs on needs for the toolkit's windows to work
    (nothing on most: see native/). Call once on the message thread when the application starts;
    anything it starts ends when the toolkit shuts down. */
void startPlatformAccommodations();
