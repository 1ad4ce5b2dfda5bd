#pragma once

// The processor helpers (setParameter, parameterValue, prepareProcessor, ...) by a shorter name.
#include "support/ProcessorHelpers.h"
