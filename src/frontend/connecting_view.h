// The "Connecting..." window on the desktop: drawn over the inert menu at
// each wait of the network library, so the window stays alive while the
// connection is made.
#pragma once

#include "plugins/plugins.h"

const NetConnectingWindow* connectingView();
