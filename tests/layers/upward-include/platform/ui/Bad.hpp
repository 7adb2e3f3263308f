#pragma once
// A view header that reaches up into the command line: the layer check must refuse it.
#include "platform/host/Host.hpp"
