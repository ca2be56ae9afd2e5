// Linux: the toolkit's windows need nothing more.
#include "../PlatformAccommodations.h"

void startPlatformAccommodations() {}
