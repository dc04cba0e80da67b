#pragma once
// The seal structures are read and written with the shared DER code.

#include <fvbase/der.h>

namespace OES {
namespace Der = fvbase::der;
}
