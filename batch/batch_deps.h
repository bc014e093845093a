// The pieces of the other subsystems that the batch code calls, in one place.
#pragma once

#include "batch/stand_ins.h"
