#include "engine/Versions.h"

// Filled in by the versions work: listing, restoring, expiry and the mass-change alarm.
