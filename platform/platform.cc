#include "platform/platform.h"

namespace {
Platform current;
}

Platform& CurrentPlatform() { return current; }
void SetCurrentPlatform(const Platform& platform) { current = platform; }
